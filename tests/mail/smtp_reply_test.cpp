#include "mail/smtp_reply.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

struct CompleteCase {
    const char* received;
    bool complete;
};

void PrintTo(const CompleteCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.received);
}

class ReplyComplete : public testing::TestWithParam<CompleteCase> {};

TEST_P(ReplyComplete, WhenTheLastLineIsAFinalLine) {
    EXPECT_EQ(isReplyComplete(GetParam().received), GetParam().complete)
        << testing::PrintToString(std::string(GetParam().received));
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyComplete,
                         testing::Values(CompleteCase{"", false}, CompleteCase{"250 OK", false},
                                         CompleteCase{"250 OK\r", true},
                                         CompleteCase{"250 OK\r\n", true},
                                         CompleteCase{"250-SIZE 100\r\n", false},
                                         CompleteCase{"250-SIZE 100\r\n250 HE", false},
                                         CompleteCase{"250-SIZE 100\r\n250 HELP\r\n", true},
                                         CompleteCase{"\n220 ready\r", true},
                                         CompleteCase{"25\r\n", false},
                                         CompleteCase{"abc def\r\n", true}));

TEST(ParseReply, SplitsEveryLineIntoKeywordAndValue) {
    const SmtpReply reply = parseReply(
        "250-smtp.example.com\r\n250-AUTH  LOGIN PLAIN  \r\n250-AUTH=LOGIN\r\n"
        "250-STARTTLS\r\n250 SIZE   73400320\r\n");
    EXPECT_EQ(reply.code, 250);
    ASSERT_EQ(reply.lines.size(), 5u);
    EXPECT_EQ(reply.lines[0].keyword, "smtp.example.com");
    EXPECT_EQ(reply.lines[0].value, "");
    EXPECT_EQ(reply.lines[1].keyword, "AUTH");
    EXPECT_EQ(reply.lines[1].value, "LOGIN PLAIN");
    EXPECT_EQ(reply.lines[2].keyword, "AUTH=LOGIN");
    EXPECT_EQ(reply.lines[4].value, "73400320");
    EXPECT_EQ(reply.text, "SIZE 73400320");
    ASSERT_NE(findReplyKeyword(reply, "starttls"), nullptr);
    EXPECT_EQ(findReplyKeyword(reply, "8BITMIME"), nullptr);
}

struct TextCase {
    const char* received;
    int code;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.received);
}

class ParseReplyText : public testing::TestWithParam<TextCase> {};

TEST_P(ParseReplyText, TakesCodeAndTextFromTheLastLine) {
    const SmtpReply reply = parseReply(GetParam().received);
    EXPECT_EQ(reply.code, GetParam().code);
    EXPECT_EQ(reply.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseReplyText,
    testing::Values(TextCase{"535 5.7.8 Authentication credentials invalid\r\n", 535,
                             "5.7.8 Authentication credentials invalid"},
                    TextCase{"221 Bye\r\n", 221, "Bye"}, TextCase{"550 \r\n", 550, ""},
                    TextCase{"55 x\r\n", -1, ""}, TextCase{"abc def\r\n", -1, "def"},
                    // A line feed left over from the reply before belongs to no line.
                    TextCase{"\n354 go ahead\r\n", 354, "go ahead"},
                    TextCase{"220-first\r\n220 second line\r\n", 220, "second line"}));

TEST(ValueHasWord, FindsAWholeWordRegardlessOfCase) {
    EXPECT_TRUE(valueHasWord("PLAIN login", "LOGIN"));
    EXPECT_FALSE(valueHasWord("XLOGIN PLAINX", "LOGIN"));
    EXPECT_FALSE(valueHasWord("CRAM-MD5", "PLAIN"));
    EXPECT_FALSE(valueHasWord("", "PLAIN"));
}

}  // namespace
}  // namespace qelt
