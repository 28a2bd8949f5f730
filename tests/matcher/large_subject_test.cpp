// Subjects far larger than a record page: a line that runs for megabytes, a page with
// thousands of records. They fail only through faults that grow with the subject (engine
// limits, work repeated at every match), so they are checked here by what is found.

#include <gtest/gtest.h>

#include <string>

#include "matcher/regex_matcher.h"
#include "page/record_pattern.h"
#include "tests/monitor/record_page.h"

namespace qelt {
namespace {

// The record pattern as given, which runs over the GBK bytes, and the same pattern in a
// form that must be decoded first (a class in place of the first letter).
std::vector<Text> bothReadings() {
    Text decoded = recordPattern();
    decoded.replace(0, 1, "[c]");
    return {recordPattern(), decoded};
}

TEST(LargeSubjectTest, ARecordAfterA10MegabyteLineIsStillFound) {
    // The start of a record whose first cell never ends: its lazy group runs along the whole
    // line, past the engine's default match limit.
    const std::vector<test::PageRow> rows = test::sampleRows(1);
    Text page = "<div class=\"consumeBizNo\">\r\n" + std::string(8, '\t') + "   ";
    page.append(10 * 1024 * 1024, 'x');
    page += "\r\n" + test::recordRow(rows[0]);
    RegexMatcher matcher;
    for (const Text& pattern : bothReadings()) {
        ASSERT_TRUE(matcher.create(pattern, page, true, true, true));
        ASSERT_EQ(matcher.matchCount(), 1);
        EXPECT_EQ(matcher.submatchText(1, 1), rows[0].tradeNumber);
        EXPECT_EQ(matcher.submatchText(1, 3), rows[0].memo);
    }
}

TEST(LargeSubjectTest, AnEngineErrorEndsTheMatchesButKeepsThoseFoundBeforeIt) {
    // Repeating a group over five million characters overflows the engine's stack.
    const Text subject = "x" + std::string(5'000'000, 'a') + "x";
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("x|(?:(a)|b)+y", subject, true));
    EXPECT_EQ(matcher.matchCount(), 1);
    EXPECT_EQ(matcher.matchText(1), "x");
}

TEST(LargeSubjectTest, APageOfThousandsOfRecordsGivesEveryOne) {
    // About 13 MB: were the subject validated again at every match, this would take minutes.
    const std::vector<test::PageRow> rows = test::sampleRows(4000);
    const Text page = test::recordPage(rows);
    RegexMatcher matcher;
    for (const Text& pattern : bothReadings()) {
        ASSERT_TRUE(matcher.create(pattern, page, true, true, true));
        ASSERT_EQ(matcher.matchCount(), 4000);
        for (int i : {1, 2000, 4000}) {
            EXPECT_EQ(matcher.submatchText(i, 1), rows[i - 1].tradeNumber);
            EXPECT_EQ(matcher.submatchText(i, 3), rows[i - 1].memo);
            EXPECT_EQ(matcher.submatchText(i, 4), rows[i - 1].amount);
        }
    }
}

}  // namespace
}  // namespace qelt
