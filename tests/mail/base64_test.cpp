#include "mail/base64.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

struct Base64Case {
    std::string bytes;
    const char* encoded;
};

void PrintTo(const Base64Case& c, std::ostream* os) {
    *os << testing::PrintToString(c.bytes);
}

class Base64Encode : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Encode, MatchesRfc4648) {
    EXPECT_EQ(base64Encode(GetParam().bytes), GetParam().encoded);
}

// RFC 4648 section 10, and bytes with the high bit and zero bytes (AUTH PLAIN).
INSTANTIATE_TEST_SUITE_P(Table, Base64Encode,
                         testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                         Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                         Base64Case{"foob", "Zm9vYg=="},
                                         Base64Case{"fooba", "Zm9vYmE="},
                                         Base64Case{"foobar", "Zm9vYmFy"},
                                         Base64Case{std::string("\0u\0p", 4), "AHUAcA=="},
                                         Base64Case{"\xFF\xFE\x80", "//6A"}));

struct LinesCase {
    std::size_t bytes;
    std::vector<std::size_t> lineLengths;
};

void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.bytes << " bytes";
}

class Base64Lines : public testing::TestWithParam<LinesCase> {};

TEST_P(Base64Lines, BreaksAfter76Characters) {
    const std::string text = base64Lines(std::string(GetParam().bytes, 'a'));
    std::vector<std::size_t> lengths;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lengths.push_back(end - at);
        at = end + 2;
    }
    EXPECT_EQ(lengths, GetParam().lineLengths);
}

// 57 bytes fill one line exactly; 58 bytes (the delivery mail's case) give 76 + 4.
INSTANTIATE_TEST_SUITE_P(Table, Base64Lines,
                         testing::Values(LinesCase{0, {0}}, LinesCase{3, {4}}, LinesCase{57, {76}},
                                         LinesCase{58, {76, 4}}, LinesCase{114, {76, 76}},
                                         LinesCase{200, {76, 76, 76, 40}}));

}  // namespace
}  // namespace qelt
