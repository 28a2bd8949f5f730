#include "platform/regex/regex_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qelt::platform {
namespace {

struct Case {
    std::u16string pattern;
    std::u16string subject;
    int start;  // of the first match, -1 for none
    int end;
    bool multiline = false;
    bool ignoreCase = false;
};

// ECMAScript's answers where PCRE2's defaults differ.
const std::vector<Case> kCases = {
    // The dot stops at the four line terminators, and only at them.
    {u"a.c", u"a\nc", -1, 0},
    {u"a.c", u"a\rc", -1, 0},
    {u"a.c", u"a\u2028c", -1, 0},
    {u"a.c", u"a\u2029c", -1, 0},
    {u"a.c", u"a\u0085c", 0, 3},
    {u"a.c", u"a\vc\fc", 0, 3},
    {u"a.+", u"abc\r\n", 0, 3},
    {u"[.]", u"a.c", 1, 2},
    {u"[.]", u"abc", -1, 0},
    {u"\\.", u"a.c", 1, 2},
    // ^ and $ at every terminator in multiline mode; between CR and LF too.
    {u"^b", u"a\u2028b", 2, 3, true},
    {u"^b", u"a\r\nb", 3, 4, true},
    {u"^\\n", u"\r\n", 1, 2, true},
    {u"a$", u"a\rb", 0, 1, true},
    {u"^b", u"a\nb", -1, 0},
    // Without multiline, $ is the very end, not also before a final newline.
    {u"a$", u"a\n", -1, 0},
    {u"a$", u"a", 0, 1},
    // \s takes the ideographic space, \v is the vertical tab alone.
    {u"\\s", u"x\u3000", 1, 2},
    {u"[\\s]", u"x\u3000", 1, 2},
    {u"\\S+", u"\u3000ab\u00a0", 1, 3},
    {u"\\v", u"\n\u000b", 1, 2},
    // [^] is any character, [] none; \u escapes; an unset group's back reference is empty.
    {u"[^]", u"\n", 0, 1},
    {u"a[]", u"a", -1, 0},
    {u"\\u0041", u"A", 0, 1},
    {u"(a)?\\1b", u"b", 0, 1},
    // Case folding beyond ASCII, as ECMAScript's toUpperCase does it.
    {u"\u00e4\uff41", u"\u00c4\uff21", 0, 2, false, true},
    {u"\u00e4", u"\u00c4", -1, 0},
};

TEST(RegexEngineTest, FollowsEcmaScriptWherePcre2Differs) {
    for (const Case& c : kCases) {
        Utf16Regex regex;
        ASSERT_TRUE(regex.compile(c.pattern, {c.ignoreCase, c.multiline}));
        std::vector<std::size_t> spans(2 * (regex.groupCount() + 1));
        const RegexFind result = regex.find(c.subject, 0, false, spans.data());
        const std::string where = "pattern #" + std::to_string(&c - kCases.data());
        if (c.start < 0) {
            EXPECT_EQ(result, RegexFind::notFound) << where;
        } else {
            ASSERT_EQ(result, RegexFind::found) << where;
            EXPECT_EQ(spans[0], static_cast<std::size_t>(c.start)) << where;
            EXPECT_EQ(spans[1], static_cast<std::size_t>(c.end)) << where;
        }
    }
}

// \s and \S inside a class over the spaces beyond GBK's: ECMAScript's \s takes U+00A0, U+1680,
// U+2000 to U+200A, the line and paragraph separators, U+202F, U+205F, U+3000 and U+FEFF, but
// not U+200B, U+0085 or U+180E. The spans (every match, as [start, end)) were produced once by
// node's RegExp without the u flag and are written here as data.
struct ClassCase {
    std::u16string pattern;
    std::u16string subject;
    std::vector<std::pair<std::size_t, std::size_t>> matches;
};

const std::vector<ClassCase> kClassCases = {
    {u"[\\S]+",
     u"a\u00a0\u1680\u2000\u200a\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\u0085\u180e b",
     {{0, 1}, {5, 6}, {12, 14}, {15, 16}}},
    {u"[^\\S]+",
     u"a\u00a0\u1680\u2000\u200a\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\u0085\u180e b",
     {{1, 5}, {6, 12}, {14, 15}}},
    {u"[\\s\\S]+",
     u"a\u00a0\u1680\u2000\u200a\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\u0085\u180e b",
     {{0, 16}}},
    {u"[^\\s]+",
     u"a\u00a0\u1680\u2000\u200a\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\u0085\u180e b",
     {{0, 1}, {5, 6}, {12, 14}, {15, 16}}},
    {u"[\\s]+",
     u"a\u00a0\u1680\u2000\u200a\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\u0085\u180e b",
     {{1, 5}, {6, 12}, {14, 15}}},
    {u"[^\\S\\u2028]+",
     u"a\u00a0\u1680\u2000\u200a\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\u0085\u180e b",
     {{1, 5}, {7, 12}, {14, 15}}},
    {u"[\\S\\u00a0]+",
     u"a\u00a0\u1680\u2000\u200a\u200b\u2028\u2029\u202f\u205f\u3000\ufeff\u0085\u180e b",
     {{0, 2}, {5, 6}, {12, 14}, {15, 16}}},
};

TEST(RegexEngineTest, ReadsSpaceEscapesInsideClassesAsEcmaScriptDoes) {
    for (const ClassCase& c : kClassCases) {
        Utf16Regex regex;
        ASSERT_TRUE(regex.compile(c.pattern, {}));
        std::vector<std::size_t> spans(2 * (regex.groupCount() + 1));
        std::vector<std::pair<std::size_t, std::size_t>> found;
        std::size_t from = 0;
        while (from <= c.subject.size() &&
               regex.find(c.subject, from, false, spans.data()) == RegexFind::found) {
            found.emplace_back(spans[0], spans[1]);
            from = spans[1] == spans[0] ? spans[1] + 1 : spans[1];
        }
        EXPECT_EQ(found, c.matches) << "pattern #" << (&c - kClassCases.data());
    }
}

TEST(RegexEngineTest, GivesUnsetForAGroupThatTookNoPart) {
    Utf16Regex regex;
    ASSERT_TRUE(regex.compile(u"(a)|(b)", {}));
    ASSERT_EQ(regex.groupCount(), 2);
    std::size_t spans[6];
    ASSERT_EQ(regex.find(u"xb", 0, false, spans), RegexFind::found);
    EXPECT_EQ(spans[2], Utf16Regex::kUnset);
    EXPECT_EQ(spans[3], Utf16Regex::kUnset);
    EXPECT_EQ(spans[4], 1u);
    EXPECT_EQ(spans[5], 2u);
}

TEST(RegexEngineTest, RejectsABrokenPatternAndThenFindsNothing) {
    Utf16Regex regex;
    ASSERT_TRUE(regex.compile(u"a", {}));
    EXPECT_FALSE(regex.compile(u"a(b", {}));
    EXPECT_FALSE(regex.compiled());
    std::size_t spans[2];
    EXPECT_EQ(regex.find(u"a", 0, false, spans), RegexFind::failed);
}

TEST(RegexEngineTest, ReadsBytesAsCharactersWithTheDotStoppingAtCrAndLf) {
    ByteRegex regex;
    ASSERT_TRUE(regex.compile("a(.*?)<", {}));
    std::size_t spans[4];
    ASSERT_EQ(regex.find("a\x85\xB8\xB6<", 0, true, spans), RegexFind::found);
    EXPECT_EQ(spans[3], 4u);
    EXPECT_EQ(regex.find("a\r<", 0, true, spans), RegexFind::notFound);
    EXPECT_EQ(regex.find("a\n<", 0, true, spans), RegexFind::notFound);
}

}  // namespace
}  // namespace qelt::platform
