#include "web/cookie_text.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

namespace qelt {
namespace {

struct MergeCase {
    const char* older;
    const char* newer;
    const char* merged;
    const char* newerAfter;
};

class MergeCookiesCase : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesCase, MergesIntoOlderAndStripsNewer) {
    const MergeCase& c = GetParam();
    Text older = c.older;
    Text newer = c.newer;
    EXPECT_EQ(MergeCookies(older, newer), c.merged);
    EXPECT_EQ(older, c.merged);
    EXPECT_EQ(newer, c.newerAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesCase,
    testing::Values(
        MergeCase{"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
        // The deleted entry wins the name clash and is then dropped.
        MergeCase{"sid=5; x=1", "sid=deleted", "x=1", "sid=deleted"},
        MergeCase{"a=hello world", "", "a=helloworld", ""},
        MergeCase{"", "k=1; k=1", "k=1", "k=1;k=1"},
        MergeCase{"", "k=1; k=2", "k=1; k=2", "k=1;k=2"}, MergeCase{"", "", "", ""},
        // Of two older entries with one name the first counts.
        MergeCase{"a=1; a=2", "b=1", "b=1; a=1", "b=1"},
        // Names are trimmed and compared with regard to case.
        MergeCase{"A=1", " a =2", "a=2; A=1", "a=2"},
        // An entry without "=" is named by its whole text; a trailing ";" adds no entry.
        MergeCase{"flag; x=1;", "x=2", "x=2; flag", "x=2"},
        // An older entry that was deleted goes too.
        MergeCase{"gone=deleted; keep=1", "n=1", "n=1; keep=1", "n=1"}));

TEST(MergeCookies, RemovesFullWidthSpacesAndKeepsChineseValues) {
    Text older = GBK("名=值　甲; x=1");
    Text newer = GBK("x=2");
    EXPECT_EQ(MergeCookies(older, newer), GBK("x=2; 名=值甲"));
}

TEST(CookieName, IsTheTrimmedTextBeforeTheFirstEquals) {
    EXPECT_EQ(CookieName(" sid = 5"), "sid");
    EXPECT_EQ(CookieName("a=b=c"), "a");
    EXPECT_EQ(CookieName("  secure  "), "secure");
    EXPECT_EQ(CookieName("=v"), "");
    EXPECT_EQ(CookieName(""), "");
}

TEST(HasCookieNamed, MatchesWholeNamesExactly) {
    const TextList entries{"a=1", " Bb =2", "c"};
    EXPECT_TRUE(HasCookieNamed(entries, "Bb"));
    EXPECT_TRUE(HasCookieNamed(entries, "c"));
    EXPECT_FALSE(HasCookieNamed(entries, "bb"));
    EXPECT_FALSE(HasCookieNamed(entries, "a=1"));
    EXPECT_FALSE(HasCookieNamed({}, ""));
}

TEST(DedupePieces, KeepsTheFirstOfByteIdenticalPieces) {
    EXPECT_EQ(DedupePieces("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(DedupePieces("a; A; a ", "; "), "a; A; a ");
    EXPECT_EQ(DedupePieces("x,,x,,", ","), "x,");
    EXPECT_EQ(DedupePieces("", "; "), "");
}

TEST(IndexOfText, CountsFromOne) {
    const TextList list{"a", "b", "a"};
    EXPECT_EQ(IndexOfText(list, "a"), 1);
    EXPECT_EQ(IndexOfText(list, "b"), 2);
    EXPECT_EQ(IndexOfText(list, "A"), -1);
    EXPECT_EQ(IndexOfText({}, ""), -1);
}

}  // namespace
}  // namespace qelt
