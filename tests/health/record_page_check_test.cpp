#include "page/record_page_check.h"

#include <gtest/gtest.h>

#include <optional>

#include "health/shop_health.h"
#include "monitor/scan_health.h"
#include "platform/base/codepage.h"
#include "tests/monitor/list_host.h"
#include "tests/monitor/record_page.h"

namespace qelt {
namespace {

test::PageRow row(const char* trade, bool income, const char* memo = "转账-1fcs|111") {
    return {trade, "2026.12.20 10:00", platform::utf8ToGbk(memo), "0.01", income};
}

// A row made of what the record pattern reads and nothing else: the pattern with its groups
// filled in, and for money paid out the other amount cell.
Text plainRow(const test::PageRow& r) {
    Text out = recordPattern();
    for (const Text* field : {&r.tradeNumber, &r.time, &r.memo, &r.amount})
        out = replaceSubtext(out, "(.*?)", *field, std::nullopt, 1);
    if (!r.income) out = replaceSubtext(out, "amount income", "amount outlay");
    return out + "\r\n";
}

// A page of plain rows and, when given, the pager text with its total.
Text plainPage(const std::vector<test::PageRow>& rows, std::optional<int> total) {
    Text page;
    for (const test::PageRow& r : rows)
        page += plainRow(r);
    if (total) page += GBK("第1-20条，共 ") + toText(*total) + GBK(" 条");
    return page;
}

class FixedPage : public PageSource {
  public:
    FetchedPage Fetch(const StopRequest&) override { return FetchedPage(page); }
    Text page;
};

class NoMail : public MailSender {
  public:
    MailResult Send(const Text&, const Text&, const Text&, const Text&) override {
        return {MailOutcome::Refused, "no mail here"};
    }
};

// Each page as one scan of the worker sees it: the state it makes, and whether the worker may
// read it (a baseline, new records).
TEST(RecordPageCheck, OnlyARecordPageWhoseRecordsAreReadIsReadAndEveryOtherPageIsNamed) {
    const Text signIn =
        GBK("<html><head><title>登录 - 支付宝</title></head><body><form method=\"post\">"
            "<input name=\"password\" TYPE=\"Password\" /></form></body></html>");
    Text changed = test::recordPage({row("1001", true), row("1002", false)});
    for (const char* from : {"consumeBizNo", "amount income", "amount outlay"})
        changed = replaceSubtext(changed, from, "renamed");
    // The pattern still matches these rows, but the reading leaves every one out.
    const Text lettered = test::recordPage({row("T1001", true), row("T1002", true)});
    const Text marked = test::recordPage({row("1001", true, "<span>转账-1fcs|111</span>")});
    // The table's name is no mark of the record page: its rows are.
    const Text renamed =
        replaceSubtext(test::recordPage({row("1001", true)}), "tradeRecordsIndex", "recordTable");
    const Text password = "<input name=\"password\" type=\"password\" />";
    using S = ShopState;
    struct Case {
        const char* what;
        Text page;
        ShopState state;
        const char* detail;
    } cases[] = {
        {"records", test::recordPage({row("1001", true)}), S::Normal, ""},
        {"no records yet", test::recordPage({}), S::Normal, ""},
        // Rows paid out are rows: the pattern leaves them out rightly.
        {"expenses alone", test::recordPage({row("1001", false)}), S::Normal, ""},
        {"changed markup", changed, S::PageChanged, "共 2 条"},
        {"trade numbers no longer digits", lettered, S::PageChanged, "共 2 条"},
        {"markup in the memo cell", marked, S::PageChanged, "共 1 条"},
        {"record table renamed", renamed, S::Normal, ""},
        // Pages made of the rows and the pager alone, all the record page is known to print.
        {"plain: a payment", plainPage({row("1001", true)}, 1), S::Normal, ""},
        {"plain: a payment, no pager", plainPage({row("1001", true)}, {}), S::Normal, ""},
        {"plain: nothing listed", plainPage({}, 0), S::Normal, ""},
        {"plain: expenses alone", plainPage({row("1001", false)}, 1), S::Normal, ""},
        {"plain: expenses alone, no pager", plainPage({row("1001", false)}, {}), S::Normal, ""},
        // Whatever else the page holds, a row read or a pager makes it the record page.
        {"plain: a payment beside a password field", password + plainPage({row("1001", true)}, {}),
         S::Normal, ""},
        {"plain: nothing listed beside a password field", password + plainPage({}, 0), S::Normal,
         ""},
        {"plain: the pager counts and no row reads", plainPage({}, 3), S::PageChanged, "共 3 条"},
        {"plain: rows no longer read", plainPage({row("T1001", true), row("T1002", false)}, 2),
         S::PageChanged, "共 2 条"},
        {"plain: a pager text in a memo is no pager",
         plainPage({row("T1001", true, "第1-20条，共 0 条")}, {}), S::SignedOut,
         "没有交易记录列表"},
        {"plain: a password field alone", password, S::SignedOut, "登录页面"},
        {"plain: nothing known", GBK("<html><body>请稍后再试</body></html>"), S::SignedOut,
         "没有交易记录列表"},
        {"sign-in page", signIn, S::SignedOut, "（标题“登录 - 支付宝”）"},
        {"another page", GBK("<html><title>系统繁忙</title>请稍后再试</html>"), S::SignedOut,
         "（标题“系统繁忙”）"},
    };
    for (const Case& c : cases) {
        ShopHealth health;
        test::ListHost host;
        FixedPage page;
        page.page = c.page;
        NoMail mail;
        StopRequest stop;
        WorkerContext context{host, page, mail, "@qq.example", stop, {}, 10, 0};
        context.health = &health;
        health.MonitoringStarted();
        RegexMatcher matcher;
        const Text read = ReadRecordPage(context, matcher).page;
        EXPECT_EQ(health.Now().state, c.state) << c.what;
        EXPECT_NE(health.Now().detail.find(platform::utf8ToGbk(c.detail)), Text::npos)
            << c.what << ": " << platform::gbkToUtf8(health.Now().detail);
        EXPECT_EQ(read.empty(), c.state != S::Normal) << c.what;
    }
}

TEST(RecordPageCheck, ThePagerCountsOnlyAfterTheLastAmountCell) {
    std::vector<test::PageRow> rows = {row("1001", true), row("1002", true)};
    EXPECT_EQ(StatedRecordTotal(test::recordPage(rows)), 2);
    // A page cut off after its rows, a pager text in a memo: no total stated.
    rows[1].memo = GBK("条，共 5 条");
    EXPECT_EQ(StatedRecordTotal(test::recordRow(rows[0]) + test::recordRow(rows[1])), 0);
    EXPECT_EQ(StatedRecordTotal(GBK("<html>登录</html>")), 0);
}

}  // namespace
}  // namespace qelt
