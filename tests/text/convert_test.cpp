#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/base/codepage.h"
#include "text/text.h"

namespace qelt {
namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(ToInt, TextCases) {
    struct Case {
        const char* name;
        Text text;
        int expected;
    } cases[] = {
        {"full-width digits", "\xA3\xB1\xA3\xB2\xA3\xB3", 123},
        {"spaces, sign, digits, rest", "  -12abc", -12},
        {"empty", "", 0},
        {"space and letters after", " 12ab", 12},
        {"minus", "-7", -7},
        {"plus", "+7", 7},
        {"no digit", "abc", 0},
        {"space after the sign", "- 5", 0},
        {"two signs", "--5", 0},
        {"every white space", "\t\n\v\f\r 8", 8},
        {"ideographic space",
         "\xA1\xA1"
         "42",
         42},
        {"full-width sign", "\xA3\xAD\xA3\xB5", -5},
        {"full-width plus",
         "\xA3\xAB"
         "5",
         5},
        {"other Chinese stops",
         "5\xD6\xD0"
         "6",
         5},
        {"lone final byte", "5\xA3", 5},
        {"largest", "2147483647", kMax},
        {"smallest", "-2147483648", kMin},
        {"too large saturates", "99999999999999999999", kMax},
        {"too small saturates", "-2147483649", kMin},
        {"leading zeros", "007", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toInt(c.text), c.expected);
    }
}

TEST(ToInt, RealsTruncateTowardZero) {
    EXPECT_EQ(toInt(19.99), 19);
    EXPECT_EQ(toInt(-0.5), 0);
    EXPECT_EQ(toInt(2.9), 2);
    EXPECT_EQ(toInt(-2.9), -2);
    EXPECT_EQ(toInt(1e20), kMax);
    EXPECT_EQ(toInt(-1e20), kMin);
    EXPECT_EQ(toInt(std::nan("")), 0);
}

TEST(ToText, Numbers) {
    struct Case {
        Text result;
        const char* expected;
    } cases[] = {
        {toText(1.0), "1"},
        {toText(21.0), "21"},
        {toText(3.0), "3"},
        {toText(2.5), "2.5"},
        {toText(0.01), "0.01"},
        {toText(0.1 + 0.2), "0.3"},
        {toText(-0.5), "-0.5"},
        {toText(0.0001), "0.0001"},
        {toText(0.00001), "1e-005"},
        {toText(1e20), "1e+020"},
        {toText(1e100), "1e+100"},
        {toText(1.5e-300), "1.5e-300"},
        {toText(1234567890123.0), "1234567890123"},
        {toText(12345678901234.0), "1.234567890123e+013"},
        {toText(-40), "-40"},
        {toText(0), "0"},
        {toText(kMin), "-2147483648"},
        {toText(1LL << 40), "1099511627776"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected);
}

// Each form is read back as the date and time it was written from.
TEST(ToText, DateTimesDropZeroTimePartsAndAreReadBack) {
    struct Case {
        platform::LocalTime when;
        const char* expected;
    } cases[] = {
        {{2015, 2, 23, 9, 5, 7}, "2015年2月23日9时5分7秒"},
        {{2015, 2, 23, 14, 30, 0}, "2015年2月23日14时30分"},
        {{2015, 2, 23, 9, 0, 0}, "2015年2月23日9时"},
        {{2015, 2, 23, 0, 0, 0}, "2015年2月23日"},
        {{2015, 2, 23, 9, 0, 5}, "2015年2月23日9时0分5秒"},
        {{2015, 12, 1, 0, 5, 0}, "2015年12月1日0时5分"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(toText(c.when), platform::utf8ToGbk(c.expected));
        const std::optional<platform::LocalTime> read = timeFromText(toText(c.when));
        ASSERT_TRUE(read);
        EXPECT_EQ((std::array{read->year, read->month, read->day, read->hour, read->minute,
                              read->second}),
                  (std::array{c.when.year, c.when.month, c.when.day, c.when.hour, c.when.minute,
                              c.when.second}));
    }
}

// A time text is the program's own or none: a part left out before another, a part of no
// digits or of more than four, anything after the last part.
TEST(TimeFromText, AnyOtherTextIsNoTime) {
    for (const char* text : {"", "2015年2月", "2015年2月23日5分", "2015年2月23日9时7秒",
                             "2015年2月23日 9时", "2015年2月23日9时5分x", "20150年2月23日",
                             "年2月23日", "2015-02-23 09:05:07", "成功 2015年2月23日"}) {
        EXPECT_FALSE(timeFromText(platform::utf8ToGbk(text))) << text;
    }
}

TEST(Bytes, ConversionsAndBlanks) {
    EXPECT_EQ(bytesToText(Bytes{'a', '\0', 'b'}), "a");
    EXPECT_EQ(bytesToText(Bytes{'a', 'b'}), "ab");
    EXPECT_EQ(bytesToText(Bytes{}), "");
    EXPECT_EQ(textToBytes("ab"), (Bytes{'a', 'b'}));
    EXPECT_TRUE(textToBytes("").empty());
    EXPECT_EQ(charFromCode(0), "");
    EXPECT_EQ(charFromCode(65), "A");
    EXPECT_EQ(charFromCode(256 + 65), "A");
    EXPECT_EQ(charFromCode(256), "");
    EXPECT_EQ(charFromCode(0xB0), "\xB0");
    EXPECT_EQ(blankText(3), "   ");
    EXPECT_EQ(blankText(0), "");
    EXPECT_EQ(blankText(-2), "");
    EXPECT_EQ(blankBytes(2), (Bytes{'\0', '\0'}));
    EXPECT_TRUE(blankBytes(0).empty());
    EXPECT_TRUE(blankBytes(-1).empty());
}

TEST(CurrentTime, IsAPlausibleLocalDate) {
    const platform::LocalTime now = currentTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.second, 60);
}

}  // namespace
}  // namespace qelt
