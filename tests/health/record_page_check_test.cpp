#include "monitor/record_page_check.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "tests/monitor/record_page.h"

namespace qelt {
namespace {

test::PageRow row(const char* trade, bool income) {
    return {trade, "2026.12.20 10:00", platform::utf8ToGbk("转账-1fcs|111"), "0.01", income};
}

TEST(RecordPageCheck, TellsTheRecordPageFromTheSignInPageAndAChangedOne) {
    const Text signIn =
        GBK("<html><head><title>登录 - 支付宝</title></head><body><form method=\"post\">"
            "<input name=\"password\" TYPE=\"Password\" /></form></body></html>");
    Text changed = test::recordPage({row("1001", true), row("1002", false)});
    for (const char* from : {"consumeBizNo", "amount income", "amount outlay"})
        changed = replaceSubtext(changed, from, "renamed");
    struct Case {
        const char* what;
        Text page;
        PageKind kind;
        const char* detail;
    } cases[] = {
        {"records", test::recordPage({row("1001", true)}), PageKind::Records, ""},
        {"no records yet", test::recordPage({}), PageKind::Records, ""},
        // Rows paid out are rows: the pattern leaves them out rightly.
        {"expenses alone", test::recordPage({row("1001", false)}), PageKind::Records, ""},
        {"changed markup", changed, PageKind::PatternBroken, "共 2 条"},
        {"sign-in page", signIn, PageKind::SignIn, "（标题“登录 - 支付宝”）"},
        {"another page", GBK("<html><title>系统繁忙</title>请稍后再试</html>"),
         PageKind::NoRecordList, "（标题“系统繁忙”）"},
    };
    for (const Case& c : cases) {
        const PageVerdict verdict = JudgeRecordPage(c.page);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_NE(verdict.detail.find(platform::utf8ToGbk(c.detail)), Text::npos)
            << c.what << ": " << platform::gbkToUtf8(verdict.detail);
        EXPECT_EQ(verdict.detail.empty(), c.kind == PageKind::Records) << c.what;
    }
    EXPECT_EQ(StatedRecordTotal(changed), 2);
    EXPECT_EQ(StatedRecordTotal(signIn), 0);
}

}  // namespace
}  // namespace qelt
