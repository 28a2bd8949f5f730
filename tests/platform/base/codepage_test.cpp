#include "platform/base/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qelt::platform {
namespace {

struct RoundTrip {
    const char* utf8;
    const char* gbk;
};

// The GBK bytes are Windows code page 936's.
constexpr RoundTrip kRoundTrips[] = {
    {"", ""},
    {"abc 123", "abc 123"},
    {"中文", "\xD6\xD0\xCE\xC4"},
    {"发送成功", "\xB7\xA2\xCB\xCD\xB3\xC9\xB9\xA6"},
    {"一号卡密-内容为XXXXX", "\xD2\xBB\xBA\xC5\xBF\xA8\xC3\xDC-\xC4\xDA\xC8\xDD\xCE\xAAXXXXX"},
    {"　", "\xA1\xA1"},                      // ideographic space
    {"１２３", "\xA3\xB1\xA3\xB2\xA3\xB3"},  // full-width digits
    {"€", "\x80"},                           // code page 936's one single-byte addition to GBK
    {"2015年2月23日",
     "2015\xC4\xEA"
     "2\xD4\xC2"
     "23\xC8\xD5"},
};

TEST(CodePage, ChineseTextRoundTripsThroughUtf8AndUtf16) {
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk);
        EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8);
        const std::u16string wide = gbkToUtf16(c.gbk);
        EXPECT_EQ(utf16ToGbk(wide), c.gbk);
    }
    EXPECT_EQ(gbkToUtf16("\xD6\xD0"
                         "a"),
              u"中a");
}

struct Encoding {
    const char* name;
    std::string utf8;
    std::string gbk;
};

TEST(CodePage, CharactersGbkLacksAndMalformedUtf8BecomeQuestionMarks) {
    const Encoding cases[] = {
        {"Hangul", "a한b", "a?b"},
        {"outside the BMP", "x😀y", "x?y"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"missing continuation", "\xC3(", "?("},
        {"cut off at the end", "\xE4\xB8", "?"},
        {"overlong slash", "\xC0\xAF", "?"},
        {"encoded surrogate", "\xED\xA0\x80z", "?z"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?"},
        {"0xFF",
         "\xFF"
         "a",
         "?a"},
        {"good after bad", "\xE4\xB8\xE4\xB8\xAD", "?\xD6\xD0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk);
    }
}

TEST(CodePage, LoneSurrogatesInUtf16BecomeQuestionMarks) {
    EXPECT_EQ(utf16ToGbk(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
    EXPECT_EQ(utf16ToGbk(std::u16string(u"a") + char16_t(0xDC00)), "a?");
    EXPECT_EQ(utf16ToGbk(u"😀"), "?");
}

struct Decoding {
    const char* name;
    std::string gbk;
    std::string utf8;
};

TEST(CodePage, MalformedGbkDecodesToReplacementCharacters) {
    const Decoding cases[] = {
        {"0xFF is never a lead byte",
         "a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"lead byte at the end", "\xD6\xD0\xD6", "中\uFFFD"},
        {"lead byte before an ASCII digit",
         "\x81"
         "0a",
         "\uFFFD"
         "0a"},
        {"lead byte before DEL", "\x81\x7F", "\uFFFD\x7F"},
        {"unmapped pair is one character", "\xA2\xA0z", "\uFFFDz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8);
    }
    EXPECT_EQ(gbkToUtf16("a\xFF"), u"a\uFFFD");
    // Three output bytes for each input byte: more than the first output buffer holds.
    EXPECT_EQ(gbkToUtf8(std::string(1000, '\xFF')).size(), 3000u);
}

// Arbitrary bytes in both directions: no crash, and what comes out is well formed.
TEST(CodePage, ArbitraryBytesNeverBreakTheConversion) {
    std::uint32_t state = 12345;
    std::string bytes(100000, '\0');
    for (char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 24);
    }
    EXPECT_FALSE(gbkToUtf8(bytes).empty());
    const std::string gbk = utf8ToGbk(bytes);
    EXPECT_EQ(utf8ToGbk(gbkToUtf8(gbk)), gbk);
    EXPECT_FALSE(gbkToUtf16(bytes).empty());
}

TEST(CodePage, GbkMacroConvertsTheUtf8Literal) {
    EXPECT_EQ(GBK("发送成功"), "\xB7\xA2\xCB\xCD\xB3\xC9\xB9\xA6");
}

}  // namespace
}  // namespace qelt::platform
