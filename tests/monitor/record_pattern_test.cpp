#include "page/record_pattern.h"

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

TEST(RecordPatternTest, SkipsRowsWhoseMarkupOrFieldsAreNotThoseOfAnIncome) {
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
    const auto withField = [&rows](Text test::PageRow::*field, const Text& value) {
        test::PageRow row = rows[1];
        row.*field = value;
        return test::recordRow(row);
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
        // What the service never prints: a trade number that is not digits, markup in a field.
        {"letter in the trade number", withField(&test::PageRow::tradeNumber, "T2015022301")},
        {"empty trade number", withField(&test::PageRow::tradeNumber, "")},
        {"full-width digits", withField(&test::PageRow::tradeNumber, GBK("２０１５０２２３"))},
        {"space in the trade number", withField(&test::PageRow::tradeNumber, "20150223 01")},
        {"markup in the memo", withField(&test::PageRow::memo, GBK("<b>付款-1ycs|135792468</b>"))},
        {"'>' in the memo", withField(&test::PageRow::memo, "1ycs>135792468")},
        {"markup in the time", withField(&test::PageRow::time, "<i>2015.02.23 10:10</i>")},
        {"markup in the amount", withField(&test::PageRow::amount, "<b>100.00")},
        // A memo over several lines that holds rows of its own, laid out as the page lays out
        // a row: the real record no longer matches, and the rows in the memo carry what the
        // service never prints in a field.
        {"memo holding record blocks",
         withField(&test::PageRow::memo,
                   "\r\n" + test::recordRow({"<b>1</b>", rows[1].time, "1ycs|1", "100.00"}) +
                       test::recordRow({"2015022399", rows[1].time, "1ycs|1", "<b>100.00</b>"}) +
                       test::recordRow({"2015022398", "<br>", "1ycs|1", "100.00"}))},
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

TEST(HistoryPassCountTest, ReadsTheTotalOfThePagesOwnPagerWithinABound) {
    const std::vector<test::PageRow> rows = test::sampleRows(3);
    const Text fakePager = GBK("条，共2000000000 条");
    std::vector<test::PageRow> memoFirst = rows;
    memoFirst[0].memo = fakePager;
    std::vector<test::PageRow> memoLast = rows;
    memoLast[2].memo = fakePager;
    test::PageRow outlay = rows[2];
    outlay.income = false;
    outlay.memo = fakePager;
    // A page cut off after its rows: the pager left is the one in the memo.
    const Text memoLastNoPager =
        test::recordRow(memoLast[0]) + test::recordRow(memoLast[1]) + test::recordRow(memoLast[2]);
    struct Case {
        const char* name;
        Text page;
        int passes;
    } cases[] = {
        {"no page", "", 1},
        {"3 records", test::recordPage(rows), 1},
        {"45 records", test::recordPage(test::sampleRows(45)), 3},
        {"total 19", test::recordPage(rows, "19"), 1},
        {"total 20", test::recordPage(rows, "20"), 2},
        {"total 179", test::recordPage(rows, "179"), 9},
        {"total 180", test::recordPage(rows, "180"), 10},
        {"a long history", test::recordPage(rows, "25000"), 10},
        {"a total beyond int", test::recordPage(rows, "99999999999"), 10},
        {"a negative total", test::recordPage(rows, "-400"), 1},
        {"no total", test::recordPage(rows, "many"), 1},
        {"pager text in the first memo", test::recordPage(memoFirst), 1},
        {"pager text in the last memo", test::recordPage(memoLast, "45"), 3},
        {"pager text in the last memo, no pager", memoLastNoPager, 1},
        {"pager text in a last outlay, no pager",
         test::recordRow(rows[0]) + test::recordRow(rows[1]) + test::recordRow(outlay), 1},
        {"the page's pager text without records", platform::utf8ToGbk("条，共 45 条"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryPassCount(c.page), c.passes);
    }
}

}  // namespace
}  // namespace qelt
