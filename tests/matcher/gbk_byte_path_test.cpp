// Patterns of literals and lazy groups run over the GBK bytes without decoding them. These
// tests hold that shortcut to its claim: the same matches and groups as the decoded reading.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher/gbk_literal_pattern.h"
#include "matcher/regex_matcher.h"
#include "page/record_pattern.h"
#include "platform/base/codepage.h"
#include "tests/monitor/record_page.h"

namespace qelt {
namespace {

TEST(GbkBytePathTest, TakesOnlyLiteralsAndLazyGroupsEndedByALowByte) {
    const std::vector<std::pair<Text, bool>> cases = {
        {recordPattern(), true},     {"consumeBizNo\">(.*?)<", true},
        {"c(.*?)\t(.*?)\r\n", true}, {"abc", true},
        {"a(.*?)b", false},  // a group may end on the second byte of a character
        {"(.*?)<", false},   // starts with a group
        {"a(.*?)", false},   // ends with a group
        {"a(.*?)(.*?)<", false},     {"a.b", false},
        {"a(.*)<", false},           {"a\\.<", false},
        {"[c]onsume", false},        {"a|b", false},
        {GBK("付款(.*?)<"), false},  {"", false},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(runsOnGbkBytes(pattern, true), expected) << pattern;
        EXPECT_FALSE(runsOnGbkBytes(pattern, false)) << pattern;
    }
}

// Text made to trip a byte-wise reading: literals that start on the second byte of a
// character ("\x81c" is one character), CR and LF inside groups, malformed sequences, and
// pieces of real records.
Text trickySubject(std::mt19937& random) {
    static const std::vector<Text> pieces = [] {
        std::vector<Text> p = {"consumeBizNo\">",
                               "\x81"
                               "consumeBizNo\">",
                               "\x81",
                               "\x81"
                               "c",
                               "c",
                               "\t",
                               "\r\n",
                               "\r",
                               "\n",
                               "<",
                               "</div>",
                               "   ",
                               "\xFF",
                               "\x80",
                               "\xA2\xA0",
                               "\xB8\xB6\xBF\xEE",
                               "\x81<",
                               "x"};
        for (const test::PageRow& row : test::sampleRows(3)) {
            const Text record = test::recordRow(row);
            p.push_back(record);
            p.push_back(record.substr(0, record.size() / 2));
            p.push_back(record.substr(record.size() / 3));
        }
        return p;
    }();
    Text out;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i)
        out += pieces[random() % pieces.size()];
    return out;
}

struct Result {
    int count;
    std::vector<Text> texts;
    Text replaced;
    bool operator==(const Result&) const = default;
};

Result run(RegexMatcher& matcher, const Text& pattern, const Text& subject, bool global) {
    Result r;
    matcher.create(pattern, subject, true, true, global);
    r.count = matcher.matchCount();
    for (int i = 1; i <= r.count; ++i) {
        r.texts.push_back(matcher.matchText(i));
        for (int g = 1; g <= matcher.submatchCount(); ++g)
            r.texts.push_back(matcher.submatchText(i, g));
    }
    // Where each match stands, which the texts alone do not show.
    r.replaced = matcher.replace("|$&|");
    return r;
}

TEST(GbkBytePathTest, FindsWhatTheDecodedReadingFinds) {
    const std::vector<Text> patterns = {recordPattern(), "consumeBizNo\">(.*?)<",
                                        "c(.*?)\t(.*?)\r\n", "c", "\">\r\n(.*?)</div>"};
    std::mt19937 random(438);
    RegexMatcher bytes;
    RegexMatcher decoded;
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        const Text subject = trickySubject(random);
        const bool global = round % 5 != 0;
        for (const Text& pattern : patterns) {
            ASSERT_TRUE(runsOnGbkBytes(pattern, true));
            // The same pattern with its first letter as a class, which forces decoding.
            const Text classed = "[" + pattern.substr(0, 1) + "]" + pattern.substr(1);
            const Result expected = run(decoded, classed, subject, global);
            ASSERT_EQ(run(bytes, pattern, subject, global), expected)
                << "round " << round << ", pattern " << pattern;
            matched += expected.count;
        }
    }
    EXPECT_GT(matched, 3000);  // the rounds found plenty to compare
}

}  // namespace
}  // namespace qelt
