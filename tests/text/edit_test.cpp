#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "text/text.h"

namespace qelt {
namespace {

const Text kIdeographicSpace = "\xA1\xA1";
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(Cutting, CountsOutsideTheTextShortenTheResult) {
    struct Case {
        Text result;
        Text expected;
    } cases[] = {
        {textLeft("abc", 5), "abc"},
        {textLeft("abc", 2), "ab"},
        {textLeft("abc", 0), ""},
        {textLeft("abc", -1), ""},
        {textRight("abc", 2), "bc"},
        {textRight("abc", 9), "abc"},
        {textRight("abc", -1), ""},
        {textMid("abcdef", 5, 10), "ef"},
        {textMid("abcdef", 2, 3), "bcd"},
        {textMid("abcdef", 7, 1), ""},
        {textMid("abcdef", 0, 2), ""},
        {textMid("abcdef", 1, 0), ""},
        {textMid("abcdef", 2, kMax), "bcdef"},
        {textMid("abcdef", kMin, 2), ""},
        {textMid("abcdef", kMax, kMax), ""},
        {textLeft("abc", kMin), ""},
        {textRight("abc", kMax), "abc"},
        // Bytes, not characters: half a character may be cut off.
        {textLeft("\xD6\xD0", 1), "\xD6"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].result, cases[i].expected);
    }
    const Bytes b = {'a', '\0', 'b'};
    EXPECT_EQ(bytesLeft(b, 2), (Bytes{'a', '\0'}));
    EXPECT_EQ(bytesLeft(b, 9), b);
    EXPECT_TRUE(bytesLeft(b, -1).empty());
}

struct Split {
    const char* name;
    Text text;
    Text delimiter;
    std::optional<int> maxCount;
    TextList expected;
};

TEST(SplitText, Cases) {
    const Split cases[] = {
        {"trailing delimiter gives no empty last piece", "a----b----", "----", {}, {"a", "b"}},
        {"leading delimiter gives an empty first piece", "----a", "----", {}, {"", "a"}},
        {"inner empty piece stays", "a--------b", "----", {}, {"a", "", "b"}},
        {"only the delimiter", "----", "----", {}, {""}},
        {"empty text", "", "----", {}, {}},
        {"empty delimiter", "abc", "", {}, {"abc"}},
        {"default delimiter", "a,b", ",", {}, {"a", "b"}},
        {"maxCount 2", "a,b,c", ",", 2, {"a", "b"}},
        {"maxCount 0", "a,b,c", ",", 0, {}},
        {"maxCount beyond", "a,b", ",", 5, {"a", "b"}},
        {"lines of a file", "l1\r\nl2\r\n", "\r\n", {}, {"l1", "l2"}},
        {"last line without a break", "l1\r\nl2", "\r\n", {}, {"l1", "l2"}},
        {"empty line inside", "l1\r\n\r\nl2\r\n", "\r\n", {}, {"l1", "", "l2"}},
        {"delimiter never inside a character", "\xC4,b", ",", {}, {"\xC4,b"}},
        {"pair across characters", "\xD6\xD0\xCE\xC4", "\xD0\xCE", {}, {"\xD6\xD0\xCE\xC4"}},
        {"Chinese pieces", "\xD6\xD0-\xCE\xC4", "-", {}, {"\xD6\xD0", "\xCE\xC4"}},
        {"lone final byte stays on the last piece", "a,b\xC4", ",", {}, {"a", "b\xC4"}},
    };
    std::vector<std::string_view> views = {"left over"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitText(c.text, c.delimiter, c.maxCount), c.expected);
        splitTextViews(c.text, c.delimiter, views, c.maxCount);
        EXPECT_EQ(TextList(views.begin(), views.end()), c.expected);
    }
    EXPECT_EQ(splitText("a,b"), (TextList{"a", "b"}));
}

// The format's delimiters are found after a stray lead byte too; on well-formed text the
// pieces are those of splitText.
TEST(SplitAtDelimiterBytes, FindsTheDelimiterAfterAnyByte) {
    const Split cases[] = {
        {"after a stray lead byte", "key\xAD----0.01", "----", {}, {"key\xAD", "0.01"}},
        {"line end after a stray lead byte", "a\xB0\r\nb\r\n", "\r\n", {}, {"a\xB0", "b"}},
        {"trailing delimiter gives no empty last piece", "a----b----", "----", {}, {"a", "b"}},
        {"inner empty piece stays", "a--------b", "----", {}, {"a", "", "b"}},
        {"Chinese pieces", "\xD6\xD0----\xCE\xC4", "----", {}, {"\xD6\xD0", "\xCE\xC4"}},
        {"empty text", "", "----", {}, {}},
        {"empty delimiter", "abc", "", {}, {"abc"}},
    };
    std::vector<std::string_view> views = {"left over"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        splitAtDelimiterBytes(c.text, c.delimiter, views);
        EXPECT_EQ(TextList(views.begin(), views.end()), c.expected);
    }
}

TEST(Blanks, OnlyAsciiAndIdeographicSpacesAreBlanks) {
    struct Case {
        const char* name;
        Text text;
        Text trimmed;
        Text withoutSpaces;
    } cases[] = {
        {"tab and CR at the ends stay", "\t x \r", "\t x \r", "\tx\r"},
        {"both kinds trimmed", "  x" + kIdeographicSpace, "x", "x"},
        {"inner blanks stay in a trim", " a b" + kIdeographicSpace + "c ",
         "a b\xA1\xA1"
         "c",
         "abc"},
        {"only blanks", kIdeographicSpace + " ", "", ""},
        {"empty", "", "", ""},
        {"A1 A1 across two characters is no blank", "x\xB0\xA1\xA1\xB0", "x\xB0\xA1\xA1\xB0",
         "x\xB0\xA1\xA1\xB0"},
        {"lone final byte is dropped", "x\xB0\xA1\xA1", "x\xB0\xA1", "x\xB0\xA1"},
        {"line feed is no blank", "\n", "\n", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimBothEnds(c.text), c.trimmed);
        EXPECT_EQ(removeAllSpaces(c.text), c.withoutSpaces);
    }
}

TEST(ReplaceSubtext, Cases) {
    struct Case {
        const char* name;
        Text text;
        Text find;
        Text replacement;
        std::optional<int> start;
        std::optional<int> count;
        bool caseSensitive;
        Text expected;
    } cases[] = {
        {"all", "aXbXc", "X", "-", {}, {}, true, "a-b-c"},
        {"count 1", "aXbXc", "X", "-", {}, 1, true, "a-bXc"},
        {"from 3", "aXbXc", "X", "-", 3, {}, true, "aXb-c"},
        {"exact case finds nothing", "aXbXc", "x", "-", {}, {}, true, "aXbXc"},
        {"folding case", "aXbXc", "x", "-", {}, {}, false, "a-b-c"},
        {"count 0", "aXbXc", "X", "-", {}, 0, true, "aXbXc"},
        {"negative count is no limit", "aXbXc", "X", "-", {}, -1, true, "a-b-c"},
        {"negative start is the beginning", "aXbXc", "X", "-", -5, {}, true, "a-b-c"},
        {"smallest start is the beginning", "aXbXc", "X", "-", kMin, {}, true, "a-b-c"},
        {"largest start is beyond the end", "aXbXc", "X", "-", kMax, {}, true, "aXbXc"},
        {"smallest count is no limit", "aXbXc", "X", "-", {}, kMin, true, "a-b-c"},
        {"start at the end", "aXbXc", "c", "-", 6, {}, true, "aXbXc"},
        {"empty find", "abc", "", "-", {}, {}, true, "abc"},
        {"empty text", "", "a", "-", {}, {}, true, ""},
        {"default replacement removes", "a--b", "-", "", {}, {}, true, "ab"},
        {"replacement is not scanned again", "aa", "a", "aa", {}, {}, true, "aaaa"},
        {"pair across characters stays",
         "\xD6\xD0\xCE\xC4",
         "\xD0\xCE",
         "-",
         {},
         {},
         true,
         "\xD6\xD0\xCE\xC4"},
        {"ASCII second byte stays",
         "\x81\x41"
         "A",
         "A",
         "b",
         {},
         {},
         true,
         "\x81\x41"
         "b"},
        {"Chinese find",
         "a\xD6\xD0"
         "b",
         "\xD6\xD0",
         "\"",
         {},
         {},
         true,
         "a\"b"},
        {"lone final byte dropped by the scan", "ab\xC4", "a", "", {}, {}, true, "b"},
        {"lone final byte kept after the scan", "ab\xC4", "zz", "", {}, {}, true, "ab\xC4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaceSubtext(c.text, c.find, c.replacement, c.start, c.count, c.caseSensitive),
                  c.expected);
    }
}

TEST(ToLowerCase, OnlyAsciiLettersOutsideTwoByteCharacters) {
    EXPECT_EQ(toLowerCase("AbC-Z@["), "abc-z@[");
    EXPECT_EQ(toLowerCase("\x81\x41"
                          "D"),
              "\x81\x41"
              "d");
    EXPECT_EQ(toLowerCase("A\xC4"), "a\xC4");
    EXPECT_EQ(toLowerCase(""), "");
}

}  // namespace
}  // namespace qelt
