#include "web/request_headers.h"

#include <gtest/gtest.h>

#include "web/response_headers.h"

namespace qelt {
namespace {

TEST(HeaderValue, IsTheTrimmedTextAfterTheFirstColon) {
    EXPECT_EQ(HeaderValue("Location:  http://x/a:b  "), "http://x/a:b");
    EXPECT_EQ(HeaderValue("Name:"), "");
    EXPECT_EQ(HeaderValue("no colon"), "");
}

struct AgentCase {
    const char* headers;
    std::string agent;
};

class AgentRule : public testing::TestWithParam<AgentCase> {};

TEST_P(AgentRule, PicksTheAgent) {
    EXPECT_EQ(RequestAgent(GetParam().headers), GetParam().agent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AgentRule,
    testing::Values(AgentCase{"", std::string(DefaultAgent)},
                    AgentCase{"Accept: text/html", std::string(DefaultAgent)},
                    AgentCase{"User-Agent:  Tool/1.0 \r\nAccept: */*", "Tool/1.0"},
                    // Found without regard to case, cut with it: the value after the first colon.
                    AgentCase{"user-agent: X", "X"},
                    // The last line has no line break after it, so the cut finds nothing either.
                    AgentCase{"Accept: a\r\nUser-Agent: X", "a\r\nUser-Agent: X"}));

struct BlockCase {
    const char* headers;
    const char* cookies;
    std::string block;
};

class HeaderBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(HeaderBlock, IsCompletedInOrder) {
    EXPECT_EQ(CompleteRequestHeaders(GetParam().headers, "http://h/p?q", GetParam().cookies),
              GetParam().block);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderBlock,
    testing::Values(
        BlockCase{"", "",
                  "Referer: http://h/p?q\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded"},
        BlockCase{"Accept: text/html", "",
                  "Accept: text/html\r\nReferer: http://h/p?q\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded"},
        // "Accept-Language:" is no "Accept:".
        BlockCase{"Accept-Language: en", "",
                  "Accept-Language: en\r\nReferer: http://h/p?q\r\nAccept: */*\r\n"
                  "Content-Type: application/x-www-form-urlencoded"},
        // The tests look for the exact case.
        BlockCase{"referer: x\r\ncontent-type: text/plain", "",
                  "referer: x\r\ncontent-type: text/plain\r\nReferer: http://h/p?q\r\n"
                  "Accept: */*\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded"},
        // A Cookie line is added even beside the caller's own.
        BlockCase{"Referer: r\r\nAccept: a\r\nAccept-Language: l\r\nContent-Type: c\r\nCookie: x=1",
                  "a=1; b=2",
                  "Referer: r\r\nAccept: a\r\nAccept-Language: l\r\nContent-Type: c\r\n"
                  "Cookie: x=1\r\nCookie: a=1; b=2"}));

TEST(ResponseLines, TakeTheFirstPieceOfEverySetCookieLine) {
    Text location = "kept";
    const Text raw = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nX: y\r\n";
    // The second line has no ";" after its name, so it adds an empty piece.
    EXPECT_EQ(ReadResponseLines(raw, location), "a=1; ");
    EXPECT_EQ(location, "kept");
}

TEST(ResponseLines, TakeTheLastLocationLineContentLocationIncluded) {
    Text location;
    EXPECT_EQ(ReadResponseLines("HTTP/1.1 302 Found\r\nLocation: /first\r\n"
                                "Content-Location:  /second \r\n",
                                location),
              "");
    EXPECT_EQ(location, "/second");
}

// A header value may end in a byte of 0x80 or more; the CR LF after it still ends the line.
TEST(ResponseLines, EndEveryLineAtItsCrLfAfterAStrayByte) {
    Text location;
    EXPECT_EQ(ReadResponseLines("HTTP/1.1 302 Found\r\nX-Note: \xD3\r\nLocation: /a\r\n"
                                "Set-Cookie: t=2; path=/\r\n",
                                location),
              "t=2");
    EXPECT_EQ(location, "/a");
}

TEST(ResponseLines, FindNothingInABlankBlock) {
    Text location;
    EXPECT_EQ(ReadResponseLines(Text(5000, ' '), location), "");
    EXPECT_EQ(location, "");
}

TEST(RawHeaderText, FitsWithItsZeroByteInFiveThousandBytes) {
    EXPECT_EQ(RawHeaderText(Text(4999, 'h')), Text(4999, 'h'));
    EXPECT_EQ(RawHeaderText(Text(5000, 'h')), Text(5000, ' '));
    EXPECT_EQ(RawHeaderText(""), "");
}

}  // namespace
}  // namespace qelt
