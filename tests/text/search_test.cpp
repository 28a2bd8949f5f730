#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "text/text.h"

namespace qelt {
namespace {

// 中文 is D6 D0 CE C4: the pair D0 CE exists only across the two characters. 丂 is 81 40 and
// 丄 is 81 41: their second bytes are the ASCII "@" and "A".
const Text kChinese = "\xD6\xD0\xCE\xC4";
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

struct Search {
    const char* name;
    Text text;
    Text sub;
    std::optional<int> start;
    bool ignoreCase;
    int expected;
};

TEST(FindText, Cases) {
    const Search cases[] = {
        {"from 4", "abcabc", "c", 4, false, 6},
        {"from 7", "abcabc", "c", 7, false, -1},
        {"start 0 is 1", "abcabc", "c", 0, false, 3},
        {"negative start is 1", "abcabc", "c", -3, false, 3},
        {"smallest start is 1", "abcabc", "c", kMin, false, 3},
        {"largest start", "abcabc", "c", kMax, false, -1},
        {"absent start", "abcabc", "bc", std::nullopt, false, 2},
        {"empty sub", "abc", "", std::nullopt, false, 1},
        {"empty sub from 3 still 1", "abc", "", 3, false, 1},
        {"empty sub beyond the end", "abc", "", 4, false, -1},
        {"empty sub in empty text", "", "", std::nullopt, false, -1},
        {"sub in empty text", "", "a", std::nullopt, false, -1},
        {"sub longer than text", "ab", "abc", std::nullopt, false, -1},
        {"case-sensitive", "abc", "B", std::nullopt, false, -1},
        {"ignoring case", "abc", "B", std::nullopt, true, 2},
        {"folding lower sub", "ABC", "bc", std::nullopt, true, 2},
        {"pair across two characters", kChinese, "\xD0\xCE", std::nullopt, false, -1},
        {"whole character", kChinese, "\xCE\xC4", std::nullopt, false, 3},
        {"ASCII second byte is no letter", "\x81\x41", "A", std::nullopt, false, -1},
        {"ASCII second byte, ignoring case", "\x81\x41", "a", std::nullopt, true, -1},
        {"letter after the pair",
         "\x81\x41"
         "A",
         "A", std::nullopt, false, 3},
        {"second bytes fold too", "\x81\x61", "\x81\x41", std::nullopt, true, 1},
        {"second bytes exact", "\x81\x61", "\x81\x41", std::nullopt, false, -1},
        {"lone final lead byte ends the search", "ab\xC4", "\xC4", std::nullopt, false, -1},
        {"before a lone final byte", "ab\xC4", "b", std::nullopt, false, 2},
        {"Chinese after ASCII", "x" + kChinese, kChinese, std::nullopt, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findText(c.text, c.sub, c.start, c.ignoreCase), c.expected);
    }
}

TEST(FindTextReverse, Cases) {
    const Search cases[] = {
        {"whole text", "a.b.c", ".", std::nullopt, false, 4},
        {"before 4", "a.b.c", ".", 4, false, 2},
        {"before 1", "a.b.c", ".", 1, false, -1},
        {"start far beyond", "a.b.c", ".", 99, false, 4},
        {"largest start", "a.b.c", ".", kMax, false, 4},
        {"smallest start", "a.b.c", ".", kMin, false, -1},
        {"must lie wholly before start", "abcbc", "bc", 5, false, 2},
        {"ending right before start", "abcbc", "bc", 6, false, 4},
        {"empty sub", "abc", "", std::nullopt, false, 1},
        {"empty sub, empty region", "abc", "", 1, false, -1},
        {"empty text", "", "a", std::nullopt, false, -1},
        {"ignoring case", "aXbx", "X", std::nullopt, true, 4},
        {"case-sensitive", "aXbx", "X", std::nullopt, false, 2},
        {"pair across two characters", kChinese + kChinese, "\xC4\xD6", std::nullopt, false, -1},
        {"last whole character", kChinese + kChinese, "\xD6\xD0", std::nullopt, false, 5},
        {"ASCII second byte is no match", "|\x81|", "|", std::nullopt, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findTextReverse(c.text, c.sub, c.start, c.ignoreCase), c.expected);
    }
}

TEST(CompareText, BytesAreUnsignedAndPrefixesSortFirst) {
    EXPECT_EQ(compareText("abc", "abc"), 0);
    EXPECT_LT(compareText("ab", "abc"), 0);
    EXPECT_GT(compareText("b", "abc"), 0);
    EXPECT_GT(compareText("\xB0", "a"), 0);
    EXPECT_NE(compareText("A", "a"), 0);
    EXPECT_EQ(compareText("", ""), 0);
}

}  // namespace
}  // namespace qelt
