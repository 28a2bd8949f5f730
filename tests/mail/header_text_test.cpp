#include "mail/header_text.h"

#include <gtest/gtest.h>

#include "mail/base64.h"
#include "platform/base/codepage.h"

namespace qelt {
namespace {

struct CleanCase {
    const char* text;
    const char* cleaned;
};

void PrintTo(const CleanCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class CleanHeaderText : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanHeaderText, LeavesNoLineBreakOrControlCharacter) {
    EXPECT_EQ(cleanHeaderText(GetParam().text), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanHeaderText,
    testing::Values(CleanCase{"plain subject", "plain subject"},
                    CleanCase{"key\r\nBcc: victim@x.test", "key Bcc: victim@x.test"},
                    CleanCase{"a\rb\nc\td\x7F"
                              "e",
                              "a b c d e"},
                    CleanCase{"\r\n\r\nstart", " start"}, CleanCase{"end\x01", "end "},
                    // The second byte of a GBK character is never taken for ASCII ...
                    CleanCase{"\xD5\x5C\xBA\xC5", "\xD5\x5C\xBA\xC5"},
                    // ... but a stray lead byte does not swallow the line break after it.
                    CleanCase{"\xB0\r\nX: y", "\xB0 X: y"},
                    CleanCase{"\xFE\x7F" "x", "\xFE x"}));

TEST(EncodeHeaderText, WritesAsciiUnchanged) {
    EXPECT_EQ(encodeHeaderText("abc"), "abc");
    EXPECT_EQ(encodeHeaderText(""), "");
}

TEST(EncodeHeaderText, WritesOtherTextAsGb2312WordsOfWholeCharacters) {
    // "x" and 40 two-byte characters: 81 bytes, while 62 Base64 characters hold 45 bytes.
    std::string utf8 = "x";
    for (int i = 0; i < 40; ++i)
        utf8 += "卡";
    const Text gbk = platform::utf8ToGbk(utf8);
    ASSERT_EQ(gbk.size(), 81u);
    // The first word takes "x" and 22 characters (45 bytes), the second the other 18; each
    // further word goes on a continuation line.
    const Text first = base64Encode(gbk.substr(0, 45));
    const Text second = base64Encode(gbk.substr(45));
    EXPECT_LE(first.size(), 62u);
    EXPECT_EQ(encodeHeaderText(gbk), "=?gb2312?B?" + first + "?=\r\n =?gb2312?B?" + second + "?=");
}

TEST(EncodeHeaderText, NeverCutsACharacterAtTheWordLimit) {
    // 44 ASCII bytes, then a two-byte character that would straddle byte 45.
    const Text gbk = Text(44, 'a') + platform::utf8ToGbk("码");
    EXPECT_EQ(encodeHeaderText(gbk), "=?gb2312?B?" + base64Encode(Text(44, 'a')) +
                                         "?=\r\n =?gb2312?B?" +
                                         base64Encode(platform::utf8ToGbk("码")) + "?=");
}

}  // namespace
}  // namespace qelt
