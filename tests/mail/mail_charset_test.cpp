#include "mail/mail_charset.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

struct CharsetCase {
    const char* gbk;
    const char* charset;
    const char* bytes;  // as written under that charset
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.gbk);
}

class ToMailCharset : public testing::TestWithParam<CharsetCase> {};

TEST_P(ToMailCharset, KeepsGb2312WhereReadersAgreeOnItAndWritesTheRestAsGb18030) {
    const MailCharsetText text = toMailCharset(GetParam().gbk);
    EXPECT_EQ(text.charset, GetParam().charset);
    EXPECT_EQ(text.bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToMailCharset,
    testing::Values(CharsetCase{"key 1", "us-ascii", "key 1"},
                    CharsetCase{"\xBF\xA8\xC3\xDC", "gb2312", "\xBF\xA8\xC3\xDC"},  // 卡密
                    // The last code of GB2312's row 55, and the first GBK adds after it.
                    CharsetCase{"\xD7\xF9", "gb2312", "\xD7\xF9"},
                    CharsetCase{"\xD7\xFA", "gb18030", "\xD7\xFA"},
                    CharsetCase{"\x86\xB4", "gb18030", "\x86\xB4"},  // 喆, GBK only
                    CharsetCase{"\xA1\xA4", "gb18030", "\xA1\xA4"},  // ·
                    // The euro sign is one byte in code page 936 only, but 0x80 after a lead
                    // byte is half of another character.
                    CharsetCase{"5\x80", "gb18030", "5\xA2\xE3"},
                    CharsetCase{"\x81\x80\x80", "gb18030", "\x81\x80\xA2\xE3"},
                    // A stray byte is no GB2312 text either.
                    CharsetCase{"\xBF\xA8\xC3", "gb18030", "\xBF\xA8\xC3"}));

}  // namespace
}  // namespace qelt
