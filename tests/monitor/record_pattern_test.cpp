#include "monitor/record_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "tests/monitor/record_page.h"

namespace qelt {
namespace {

void expectRecords(const std::vector<PaymentRecord>& records,
                   const std::vector<test::PageRow>& rows) {
    ASSERT_EQ(records.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].tradeNumber, rows[i].tradeNumber);
        EXPECT_EQ(records[i].time, rows[i].time);
        EXPECT_EQ(records[i].memo, rows[i].memo);
        EXPECT_EQ(records[i].amount, rows[i].amount);
    }
}

TEST(RecordPatternTest, IsThe438BytesOfOneRecordsMarkup) {
    const Text& p = recordPattern();
    EXPECT_EQ(p.size(), 438u);
    EXPECT_EQ(p.substr(0, 27), "consumeBizNo\">\r\n\t\t\t\t\t\t\t\t   ");
    EXPECT_EQ(p.substr(p.size() - 36), "<td class=\"amount income\">(.*?)</td>");
}

TEST(RecordPatternTest, ReadsEveryRecordOfAPageInPageOrder) {
    std::vector<test::PageRow> rows = test::sampleRows(20);
    // Memos as buyers write them: Chinese, full-width signs, the separator, spaces.
    rows[3].memo = GBK("付款-1ycs|135792468");
    rows[4].memo = GBK("购买卡密　２ycs｜246813579 谢谢");
    rows[5].memo = "";
    rows[6].amount = "1,200.00";
    const Text page = test::recordPage(rows);
    ASSERT_GT(page.size(), 50'000u);  // the size of the real page, furniture included
    RegexMatcher matcher;
    expectRecords(readPaymentRecords(matcher, page), rows);
}

TEST(RecordPatternTest, SkipsRowsWhoseMarkupIsNotThatOfAnIncome) {
    const std::vector<test::PageRow> rows = test::sampleRows(3);
    const Text before = test::recordRow(rows[0]);
    const Text after = test::recordRow(rows[2]);
    const Text middle = test::recordRow(rows[1]);
    const auto changed = [&middle](const Text& find, const Text& replacement) {
        Text row = middle;
        const std::size_t at = row.find(find);
        EXPECT_NE(at, Text::npos) << find;
        return row.replace(at, find.size(), replacement);
    };
    struct Case {
        const char* name;
        Text row;
    };
    const std::vector<Case> cases = {
        {"expense", test::recordRow({rows[1].tradeNumber, rows[1].time, rows[1].memo,
                                     "-" + rows[1].amount, false})},
        {"one tab fewer before the memo", changed("\t" + rows[1].memo, rows[1].memo)},
        {"a space for a tab", changed("\t<ul>", " <ul>")},
        {"LF for CR LF", changed("</td>\r\n\t ", "</td>\n\t ")},
        {"one space more", changed("</div>\r\n", "</div> \r\n")},
        {"memo over two lines", changed(rows[1].memo, "1ycs|\r\n135792468")},
    };
    RegexMatcher matcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text page = before + c.row + after;
        expectRecords(readPaymentRecords(matcher, page), {rows[0], rows[2]});
    }
}

TEST(RecordPatternTest, APageWithoutRecordsGivesNone) {
    RegexMatcher matcher;
    for (const Text& page : {Text(), test::recordPage({}),
                             Text("<html><title>") + GBK("登录 - 支付宝") + "</title></html>"}) {
        EXPECT_TRUE(readPaymentRecords(matcher, page).empty());
    }
}

TEST(RecordPatternTest, OneMatcherReadsPageAfterPage) {
    // The monitor keeps its matcher for its whole run; each page gives its own records.
    RegexMatcher matcher;
    const std::vector<test::PageRow> rows = test::sampleRows(8);
    for (std::size_t n : {8u, 0u, 2u, 5u}) {
        const std::vector<test::PageRow> shown(rows.begin(), rows.begin() + n);
        expectRecords(readPaymentRecords(matcher, test::recordPage(shown)), shown);
    }
}

}  // namespace
}  // namespace qelt
