#include "mail/mail_address.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

namespace qelt {
namespace {

struct AddressCase {
    const char* text;
    bool valid;
    const char* name;  // UTF-8
    const char* address;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class ParseMailAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ParseMailAddress, SplitsNameAndAddress) {
    const AddressCase& c = GetParam();
    const auto parsed = parseMailAddress(platform::utf8ToGbk(c.text));
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!c.valid) return;
    EXPECT_EQ(parsed->name, platform::utf8ToGbk(c.name));
    EXPECT_EQ(parsed->address, c.address);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseMailAddress,
    testing::Values(AddressCase{"a@example.com", true, "", "a@example.com"},
                    AddressCase{"  a@example.com\t", true, "", "a@example.com"},
                    AddressCase{"店主 <seller@example.com>", true, "店主", "seller@example.com"},
                    AddressCase{" Shop  < s@example.com > tail", true, "Shop", "s@example.com"},
                    AddressCase{"<only@example.com>", true, "", "only@example.com"},
                    AddressCase{"a<b>c<d>", true, "a", "b"}, AddressCase{"", true, "", ""},
                    AddressCase{"name <unclosed@example.com", false, "", ""},
                    AddressCase{"x> y <z", false, "", ""},
                    // A line break would end the SMTP command the address is written into.
                    AddressCase{"a@example.com\r\nRSET", false, "", ""},
                    AddressCase{"n <a@x\nb>", false, "", ""},
                    // A line break in a name is harmless here: names are cleaned when written.
                    AddressCase{"x\r\n <a@x.test>", true, "x", "a@x.test"}));

TEST(ParseMailAddressList, SplitsAtCommaAndSemicolonAndSkipsEmptyPieces) {
    const auto list =
        parseMailAddressList(platform::utf8ToGbk("甲 <a@x.test>; b@x.test,,  ;c@x.test"));
    ASSERT_TRUE(list);
    const std::vector<MailAddress> expected{
        {platform::utf8ToGbk("甲"), "a@x.test"}, {"", "b@x.test"}, {"", "c@x.test"}};
    EXPECT_EQ(*list, expected);
    ASSERT_TRUE(parseMailAddressList(""));
    EXPECT_TRUE(parseMailAddressList("")->empty());
    EXPECT_FALSE(parseMailAddressList("a@x.test, b <broken"));
}

struct PlainCase {
    const char* text;
    bool plain;
};

void PrintTo(const PlainCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class PlainMailAddress : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainMailAddress, AcceptsABareAddressOnly) {
    EXPECT_EQ(isPlainMailAddress(GetParam().text), GetParam().plain) << GetParam().text;
}

// The buyer's QQ number comes from the payment memo, which anyone paying can write.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainMailAddress,
    testing::Values(PlainCase{"135792468@qq.com", true},
                    PlainCase{"first.last+tag@example.com", true}, PlainCase{"@qq.com", false},
                    PlainCase{"135792468@", false}, PlainCase{"135792468", false},
                    PlainCase{"1,evil@x.test@qq.com", false},
                    PlainCase{"1;evil@x.test@qq.com", false},
                    PlainCase{"evil <x@x.test>@qq.com", false}, PlainCase{"1@qq.com>x", false},
                    PlainCase{"1 2@qq.com", false}, PlainCase{"1\r\n@qq.com", false},
                    PlainCase{"1@qq.com\r\nBcc: x@x.test", false},
                    PlainCase{"\xB2\xE2@qq.com", false}, PlainCase{"a@b@qq.com", false}));

}  // namespace
}  // namespace qelt
