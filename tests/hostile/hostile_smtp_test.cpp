// The mail session against SMTP servers that misbehave: replies without end, too long,
// without a code, a connection lost in the middle of a mail, refusals. Each ends with the
// documented outcome (false from SmtpConnect, an error text from a send), in bounded memory,
// and never sends a mail twice.
#include <gtest/gtest.h>

#include "mail/smtp_session.h"
#include "platform/base/codepage.h"
#include "tests/hostile/peak_memory.h"
#include "tests/support/python_server.h"

namespace qelt {
namespace {

using test::kMiB;
using test::peakMemoryBytes;

const Text kBuyer = "135792468@qq.example";
const Text kSeller = "seller@example.com";

struct Report {
    int connections = -1;
    int data = -1;   // DATA commands the server received
    int mails = -1;  // mails it received whole
};

class HostileSmtp {
  public:
    explicit HostileSmtp(const std::string& scenario)
        : server_("tests/hostile/hostile_smtp_server.py", {scenario}) {}

    bool connect(SmtpSession& session, int replyTimeoutMs = 1000) {
        return SmtpConnect(session, "127.0.0.1", server_.port(), "seller", "secret", replyTimeoutMs,
                           {MailSecurity::None, ""});
    }
    Report report() {
        server_.send("REPORT");
        Report r;
        if (const auto line = server_.readLine()) {
            std::sscanf(line->c_str(), "REPORT connections=%d data=%d mails=%d", &r.connections,
                        &r.data, &r.mails);
        }
        return r;
    }

  private:
    test::PythonServer server_;
};

Text sendOne(SmtpSession& session) {
    return SmtpSendTo(session, GBK("您购买的商品是[卡密]"), "key", kBuyer, kSeller).error;
}

TEST(HostileSmtp, APlainServerTakesTheMail) {
    HostileSmtp server("good");
    SmtpSession session;
    ASSERT_TRUE(server.connect(session)) << session.LastError();
    EXPECT_EQ(sendOne(session), "");
    EXPECT_EQ(server.report().mails, 1);
}

// Replies that never end: as fast as the line goes, or one line at a time so that the
// silence clock never runs out. Both stop at their bound, with the server still sending.
TEST(HostileSmtp, RepliesWithoutEndStopAtTheirBounds) {
    const struct Case {
        const char* scenario;
        int replyTimeoutMs;
        Text error;
    } cases[] = {
        {"endless-lines", 1000, GBK("网络出错!")},
        // A line every 20 ms under a 50 ms silence: the reply's deadline ends it.
        {"trickle", 50, GBK("接收数据超时!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        HostileSmtp server(c.scenario);
        SmtpSession session;
        const std::size_t before = peakMemoryBytes();
        EXPECT_FALSE(server.connect(session, c.replyTimeoutMs));
        EXPECT_EQ(session.LastError(), c.error);
        EXPECT_FALSE(session.IsOpen());
        EXPECT_LT(peakMemoryBytes() - before, 16 * kMiB);
    }
}

TEST(HostileSmtp, AReplyOfAMegabyteIsRefusedInBoundedMemory) {
    HostileSmtp server("huge-reply");
    SmtpSession session;
    const std::size_t before = peakMemoryBytes();
    EXPECT_FALSE(server.connect(session));
    EXPECT_EQ(session.LastError(), GBK("网络出错!"));
    EXPECT_LT(peakMemoryBytes() - before, 16 * kMiB);
}

TEST(HostileSmtp, RepliesWithoutACodeAreFailures) {
    {
        HostileSmtp server("garbage-greeting");
        SmtpSession session;
        EXPECT_FALSE(server.connect(session));
        EXPECT_EQ(session.LastError(), GBK("等待SMTP邮件服务器响应失败!"));
    }
    HostileSmtp server("garbage-codes");
    SmtpSession session;
    ASSERT_TRUE(server.connect(session)) << session.LastError();
    EXPECT_EQ(sendOne(session), GBK("等待SMTP邮件服务器响应失败!"));
    EXPECT_EQ(server.report().data, 0);
}

// The mail may have reached the server before it went away: it is reported failed and never
// sent again, also when the next mail opens a new connection.
TEST(HostileSmtp, AConnectionLostInTheMiddleOfAMailFailsItAndItIsNotSentAgain) {
    HostileSmtp server("drop-in-data");
    SmtpSession session;
    ASSERT_TRUE(server.connect(session)) << session.LastError();
    EXPECT_NE(sendOne(session), "");
    Report after = server.report();
    EXPECT_EQ(after.data, 1);
    EXPECT_EQ(after.mails, 0);

    EXPECT_NE(sendOne(session), "");
    after = server.report();
    EXPECT_EQ(after.connections, 2);
    EXPECT_EQ(after.data, 2);  // the second mail's own, not the first one again
}

TEST(HostileSmtp, ATemporaryRefusalIsTheSendsErrorText) {
    {
        HostileSmtp server("closing");
        SmtpSession session;
        EXPECT_FALSE(server.connect(session));
        EXPECT_EQ(session.LastError(), "4.3.2 closing, try later");
    }
    HostileSmtp server("busy");
    SmtpSession session;
    ASSERT_TRUE(server.connect(session)) << session.LastError();
    EXPECT_EQ(sendOne(session), "4.2.0 mailbox busy");
    // The session is still usable: the refusal was the recipient's, not the connection's.
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(sendOne(session), "4.2.0 mailbox busy");
    EXPECT_EQ(server.report().data, 0);
}

}  // namespace
}  // namespace qelt
