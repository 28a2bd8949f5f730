#include "matcher/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace qelt {
namespace {

struct Options {
    bool caseSensitive = false;
    bool multiline = true;
    bool global = true;
    bool quoteMarker = false;
};

struct Case {
    const char* name;
    Text pattern;
    Text subject;
    Options options;
    // Per match: its text, then the text of each group.
    std::vector<std::vector<Text>> matches;
};

std::vector<Case> cases() {
    const Options caseSensitive{true};
    return {
        {"lazy group, defaults", "a(.*?)c", "abcaxc", {}, {{"abc", "b"}, {"axc", "x"}}},
        {"case-sensitive miss", "B", "abc", caseSensitive, {}},
        {"case-insensitive by default", "B", "abc", {}, {{"b"}}},
        {"global off keeps the first", "a", "aaa", {false, true, false}, {{"a"}}},
        {"quote marker",
         GBK("#引号(.*?)#引号"),
         "say \"hi\" now",
         {false, true, true, true},
         {{"\"hi\"", "hi"}}},
        {"marker taken literally",
         GBK("#引号(.*?)#引号"),
         GBK("a#引号x#引号"),
         {},
         {{GBK("#引号x#引号"), "x"}}},
        {"Chinese groups",
         GBK("(付款)-(.*)"),
         GBK("备注：付款-1ycs|135792468"),
         {},
         {{GBK("付款-1ycs|135792468"), GBK("付款"), "1ycs|135792468"}}},
        {"group that took no part", "(a)|(b)", "b", {}, {{"b", "", "b"}}},
        {"empty group", "x()y", "xy", {}, {{"xy", ""}}},
        {"dot stops at CR", "a.c", "a\rc a\nc a\tc a\vc", {}, {{"a\tc"}, {"a\vc"}}},
        {"dot stops at CR, lazy", "<b>(.*?)</b>", "<b>x\r\n</b><b>y</b>", {}, {{"<b>y</b>", "y"}}},
        {"dot takes a whole Chinese character", GBK("付.款"), GBK("付了款"), {}, {{GBK("付了款")}}},
        {"multiline ^", "^b", "a\r\nb", {}, {{"b"}}},
        {"multiline off", "^b", "a\r\nb", {false, false}, {}},
        {"multiline $ before CR", "a$", "a\r\nb", {}, {{"a"}}},
        {"empty matches step one character", "x*", GBK("a付"), {}, {{""}, {""}, {""}}},
        {"no match inside a character", "@", "\x81@ @", caseSensitive, {{"@"}}},
        {"no match inside a character, decoded", "[@]", "\x81@ @", caseSensitive, {{"@"}}},
        {"Unicode case folding", GBK("Ａ"), GBK("ａ"), {}, {{GBK("ａ")}}},
    };
}

TEST(RegexMatcherTest, MatchesAndGroupsAsTheCasesSay) {
    RegexMatcher matcher;  // one for all cases: each create replaces everything
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Options& o = c.options;
        ASSERT_TRUE(matcher.create(c.pattern, c.subject, o.caseSensitive, o.multiline, o.global,
                                   o.quoteMarker));
        const int count = static_cast<int>(c.matches.size());
        ASSERT_EQ(matcher.matchCount(), count);
        const int groups = count == 0 ? 0 : static_cast<int>(c.matches[0].size()) - 1;
        EXPECT_EQ(matcher.submatchCount(), groups);
        for (int i = 1; i <= count; ++i) {
            EXPECT_EQ(matcher.matchText(i), c.matches[i - 1][0]) << i;
            for (int g = 1; g <= groups; ++g)
                EXPECT_EQ(matcher.submatchText(i, g), c.matches[i - 1][g]) << i << ',' << g;
            EXPECT_EQ(matcher.submatchText(i, groups + 1), "");
            EXPECT_EQ(matcher.submatchText(i, 0), "");
        }
        EXPECT_EQ(matcher.matchText(count + 1), "");
        EXPECT_EQ(matcher.matchText(0), "");
        EXPECT_EQ(matcher.submatchText(count + 1, 1), "");
    }
}

TEST(RegexMatcherTest, GroupFiveOfFourIsEmpty) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("(a)(b)(c)(d)", "abcd"));
    EXPECT_EQ(matcher.submatchCount(), 4);
    EXPECT_EQ(matcher.submatchText(1, 4), "d");
    EXPECT_EQ(matcher.submatchText(1, 5), "");
}

TEST(RegexMatcherTest, EverythingIsEmptyBeforeTheFirstCreate) {
    const RegexMatcher matcher;
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_EQ(matcher.submatchCount(), 0);
    EXPECT_EQ(matcher.matchText(1), "");
    EXPECT_EQ(matcher.submatchText(1, 1), "");
    EXPECT_EQ(matcher.patternText(), "");
    EXPECT_EQ(matcher.replace("x"), "");
}

TEST(RegexMatcherTest, ARejectedPatternLeavesNoMatchesFromBefore) {
    for (const char* broken : {"a(b", "a)", "[a", "a{2,1}", "*a"}) {
        SCOPED_TRACE(broken);
        RegexMatcher matcher;
        ASSERT_TRUE(matcher.create("(a)", "aaa"));
        ASSERT_EQ(matcher.matchCount(), 3);
        EXPECT_FALSE(matcher.create(broken, "aaa"));
        EXPECT_EQ(matcher.matchCount(), 0);
        EXPECT_EQ(matcher.submatchCount(), 0);
        EXPECT_EQ(matcher.matchText(1), "");
        EXPECT_EQ(matcher.submatchText(1, 1), "");
        EXPECT_EQ(matcher.replace("x"), "");
        EXPECT_EQ(matcher.patternText(), broken);
        // The same matcher recovers with the next good pattern.
        ASSERT_TRUE(matcher.create("(a)", "aa"));
        EXPECT_EQ(matcher.matchCount(), 2);
    }
}

TEST(RegexMatcherTest, PatternTextIsThePatternWithItsMarkersReplaced) {
    RegexMatcher matcher;
    matcher.create(GBK("#引号(.*?)#引号"), "", false, true, true, true);
    EXPECT_EQ(matcher.patternText(), "\"(.*?)\"");
    matcher.create(GBK("#引号付款"), "");
    EXPECT_EQ(matcher.patternText(), GBK("#引号付款"));
}

TEST(RegexMatcherTest, GivesBackTheSubjectsOwnBytesEvenWhereTheyAreNotValidGbk) {
    // Lone lead bytes, a lead before CR, a pair without a mapping, 0x80 and 0xFF, and a
    // subject cut in the middle of a character: each comes back exactly as it was.
    const std::vector<std::pair<Text, Text>> cases = {
        {"<b>\x81</b>", "\x81"},
        {"<b>\xA2\xA0\x80\xFF" + GBK("付款") + "</b>", "\xA2\xA0\x80\xFF" + GBK("付款")},
        {"<b>x\x81\r\n</b><b>y</b>", "y"},
        {"<b>\xB8\xB6\xBF</b>", "\xB8\xB6\xBF"},
    };
    RegexMatcher matcher;
    for (const auto& [subject, group] : cases) {
        for (const char* pattern : {"<b>(.*?)</b>", "[<]b>(.*?)</b>"}) {
            SCOPED_TRACE(pattern);
            ASSERT_TRUE(matcher.create(pattern, subject, true));
            ASSERT_EQ(matcher.matchCount(), 1);
            EXPECT_EQ(matcher.submatchText(1, 1), group);
        }
    }
    ASSERT_TRUE(matcher.create("(.*)", "ab\xB8"));
    EXPECT_EQ(matcher.matchText(1), "ab\xB8");
}

TEST(RegexMatcherTest, ReplacesEachMatchWithTheReplacementsReferencesFilledIn) {
    const std::vector<std::vector<Text>> cases = {
        // pattern, subject, replacement, result
        {"a(.)", "xabyacz", "[$1]", "x[b]y[c]z"},
        {"a(.)", "xab", "$&$$-$`-$'", "xab$-x-"},
        {"(b)", "abc", "$2$0$", "a$2$0$c"},
        {"(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)", "abcdefghijk", "$11$1", "ka"},
        {GBK("付(.)"), GBK("付款了"), GBK("收$1"), GBK("收款了")},
        {"x", "abc", "y", "abc"},
    };
    RegexMatcher matcher;
    for (const auto& c : cases) {
        ASSERT_TRUE(matcher.create(c[0], c[1], true));
        EXPECT_EQ(matcher.replace(c[2]), c[3]) << c[0];
    }
    ASSERT_TRUE(matcher.create("a", "aaa", true, true, false));
    EXPECT_EQ(matcher.replace("b"), "baa");
}

}  // namespace
}  // namespace qelt
