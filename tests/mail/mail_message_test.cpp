#include "mail/mail_message.h"

#include <gtest/gtest.h>

#include "mail/mail_date.h"
#include "platform/base/codepage.h"

namespace qelt {
namespace {

TEST(HeaderLines, WritesTheFieldsInOrderAndLeavesTheBlindCopyOut) {
    MailMessage m;
    m.sender = {platform::utf8ToGbk("店主"), "seller@example.com"};
    m.replyTo = {"", "seller@example.com"};
    m.to = {{"", "a@x.test"}, {"B", "b@x.test"}};
    m.copy = {{"", "c@x.test"}};
    m.blindCopy = {{"", "hidden@x.test"}};
    m.subject = "abc";
    m.body = "ascii only";
    const std::vector<Text> lines = headerLines(m, "Mon, 23 Feb 2015 09:05:00 +0800");
    const std::vector<Text> expected{"From: =?gb2312?B?terW9w==?= <seller@example.com>\r\n",
                                     "To: a@x.test,B <b@x.test>\r\n",
                                     "Cc: c@x.test\r\n",
                                     "Subject: abc\r\n",
                                     "Date: Mon, 23 Feb 2015 09:05:00 +0800\r\n",
                                     "Reply-To: seller@example.com\r\n",
                                     "MIME-Version: 1.0\r\n",
                                     "Content-type: text/plain; charset=\"us-ascii\"\r\n",
                                     "Content-Transfer-Encoding: base64\r\n",
                                     "\r\n"};
    EXPECT_EQ(lines, expected);
}

TEST(HeaderLines, LeavesOutEmptyCopyAndReplyAndCleansTheSubject) {
    MailMessage m;
    m.to = {{"", "a@x.test"}};
    m.subject = "key\r\nBcc: victim@x.test";
    m.body = platform::utf8ToGbk("卡密");
    const std::vector<Text> lines = headerLines(m, "D");
    const std::vector<Text> expected{"From: \r\n",
                                     "To: a@x.test\r\n",
                                     "Subject: key Bcc: victim@x.test\r\n",
                                     "Date: D\r\n",
                                     "MIME-Version: 1.0\r\n",
                                     "Content-type: text/plain; charset=\"gb2312\"\r\n",
                                     "Content-Transfer-Encoding: base64\r\n",
                                     "\r\n"};
    EXPECT_EQ(lines, expected);
}

struct DateCase {
    platform::LocalTime when;
    const char* text;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.text;
}

class FormatMailDate : public testing::TestWithParam<DateCase> {};

TEST_P(FormatMailDate, WritesRfc5322DateWithTheZone) {
    EXPECT_EQ(formatMailDate(GetParam().when), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatMailDate,
    testing::Values(DateCase{{2015, 2, 23, 9, 5, 0, 1, 480}, "Mon, 23 Feb 2015 09:05:00 +0800"},
                    DateCase{{2024, 12, 1, 23, 59, 59, 0, 0}, "Sun, 01 Dec 2024 23:59:59 +0000"},
                    DateCase{{2023, 7, 4, 0, 0, 7, 2, -210}, "Tue, 04 Jul 2023 00:00:07 -0330"},
                    DateCase{{2023, 3, 26, 3, 0, 0, 0, 345}, "Sun, 26 Mar 2023 03:00:00 +0545"}));

}  // namespace
}  // namespace qelt
