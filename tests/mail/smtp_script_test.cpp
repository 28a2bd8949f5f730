// The session against a scripted peer, for replies no real server gives on demand: replies cut
// into packets, late replies, silence, replies without a code, a connection lost in the middle
// of a mail.
#include <gtest/gtest.h>

#include "mail/smtp_session.h"
#include "platform/base/codepage.h"
#include "tests/mail/smtp_peer.h"

namespace qelt {
namespace {

using test::PeerReport;
using test::PythonServer;

const Text& kUser = test::kPeerUser;
const Text& kPassword = test::kPeerPassword;
constexpr int kShortTimeoutMs = test::kShortReplyTimeoutMs;

struct ScriptPeer {
    explicit ScriptPeer(const std::string& scenario)
        : server("tests/mail/smtp_script_server.py", {scenario}) {}

    bool connect(SmtpSession& session, const Text& user = kUser, const Text& password = kPassword,
                 std::optional<int> timeoutMs = std::nullopt) {
        return SmtpConnect(session, "127.0.0.1", server.port(), user, password, timeoutMs,
                           {MailSecurity::None, ""});
    }
    PeerReport report() { return test::collectReport(server); }

    PythonServer server;
};

std::vector<std::string> linesOf(const PeerReport& report, int connection) {
    std::vector<std::string> lines;
    const std::string prefix = "GOT " + std::to_string(connection) + " ";
    for (const auto& e : report.events) {
        if (e.rfind(prefix, 0) == 0) lines.push_back(e.substr(prefix.size()));
    }
    return lines;
}

int countOf(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(SmtpScript, ReadsRepliesCutIntoPacketsAndChoosesPlainFromAMultiLineReply) {
    ScriptPeer peer("split");
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session)) << session.LastError();
    const auto lines = linesOf(peer.report(), 1);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("EHLO ", 0), 0u);
    EXPECT_EQ(lines[1], "AUTH PLAIN");
    // RFC 4616: authorization identity (empty), user, password, zero bytes between.
    EXPECT_EQ(lines[2], "AHNlbGxlckBleGFtcGxlLmNvbQBwYTU1d29yZA==");
}

struct LoginCase {
    const char* scenario;
    std::vector<std::string> expectedLines;  // after EHLO
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.scenario;
}

class ScriptLogin : public testing::TestWithParam<LoginCase> {};

TEST_P(ScriptLogin, FollowsTheMechanismsOffered) {
    ScriptPeer peer(GetParam().scenario);
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session)) << session.LastError();
    auto lines = linesOf(peer.report(), 1);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, GetParam().expectedLines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptLogin,
    testing::Values(
        // An older server's "AUTH=LOGIN": the user, then the password, each in Base64.
        LoginCase{"auth-equals-login", {"AUTH LOGIN", "c2VsbGVyQGV4YW1wbGUuY29t", "cGE1NXdvcmQ="}},
        // No mechanism this client knows: no login, and the connect succeeds.
        LoginCase{"auth-cram-only", {}}));

TEST(SmtpScript, TimesOutOnASilentServerAndLeavesWithoutQuit) {
    ScriptPeer peer("silent-greeting");
    SmtpSession session;
    EXPECT_FALSE(peer.connect(session, kUser, kPassword, kShortTimeoutMs));
    EXPECT_EQ(session.LastError(), platform::utf8ToGbk("接收数据超时!"));
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(linesOf(peer.report(), 1), std::vector<std::string>{});
}

struct SendFailureCase {
    const char* scenario;
    const char* error;  // UTF-8
};

void PrintTo(const SendFailureCase& c, std::ostream* os) {
    *os << c.scenario;
}

class ScriptSendFailure : public testing::TestWithParam<SendFailureCase> {};

TEST_P(ScriptSendFailure, ReportsTheErrorTextAndResetsTheMail) {
    ScriptPeer peer(GetParam().scenario);
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, kUser, kPassword, kShortTimeoutMs));
    const MailResult result = SmtpSendTo(session, "s", "b", "a@x.test", kUser);
    EXPECT_EQ(result.outcome, MailOutcome::Refused);
    EXPECT_EQ(result.error, platform::utf8ToGbk(GetParam().error));
    EXPECT_EQ(session.LastError(), platform::utf8ToGbk(GetParam().error));
    const auto lines = linesOf(peer.report(), 1);
    EXPECT_EQ(lines.back(), "RSET");
    EXPECT_TRUE(session.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptSendFailure,
    testing::Values(SendFailureCase{"reply-without-code", "等待SMTP邮件服务器响应失败!"},
                    SendFailureCase{"refused-with-text", "5.1.1 no such user here"},
                    SendFailureCase{"refused-without-text", "SMTP邮件服务器返回失败信息!"}));

// --- the reply to the end of data -----------------------------------------------------------

struct EndOfDataCase {
    const char* scenario;
    MailOutcome outcome;
    const char* error;  // UTF-8
    bool sessionKept;   // else the next mail goes out on a fresh connection
    bool dataSent;      // the first mail's text went out
};

void PrintTo(const EndOfDataCase& c, std::ostream* os) {
    *os << c.scenario;
}

class ScriptEndOfData : public testing::TestWithParam<EndOfDataCase> {};

// A mail is sent on a 250 to its end of data and refused on a 4xx or 5xx; with no clear reply
// it may have arrived, and it is unknown. A reply that did not come leaves the session out of
// step: it is closed without RSET, and the next mail is sent over a fresh one, the first mail
// never again.
TEST_P(ScriptEndOfData, TellsSentRefusedAndUnknownApartAndTheNextMailGoesOut) {
    const EndOfDataCase& c = GetParam();
    ScriptPeer peer(c.scenario);
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, kUser, kPassword, kShortTimeoutMs));
    const MailResult first = SmtpSendTo(session, "first", "b", "a@x.test", kUser);
    EXPECT_EQ(first.outcome, c.outcome);
    EXPECT_EQ(first.error, platform::utf8ToGbk(c.error));
    EXPECT_EQ(session.IsOpen(), c.sessionKept);

    const MailResult second = SmtpSendTo(session, "second", "b", "a@x.test", kUser);
    EXPECT_EQ(second.outcome, MailOutcome::Sent) << platform::gbkToUtf8(second.error);
    EXPECT_EQ(second.error, "");
    const PeerReport report = peer.report();
    const auto firstLines = linesOf(report, 1);
    const auto secondLines = linesOf(report, c.sessionKept ? 1 : 2);
    EXPECT_EQ(countOf(firstLines, "RSET"),
              c.outcome == MailOutcome::Refused && c.sessionKept ? 1 : 0);
    EXPECT_EQ(countOf(firstLines, "Subject: first"), c.dataSent ? 1 : 0);
    EXPECT_EQ(countOf(secondLines, "Subject: first"), c.sessionKept && c.dataSent ? 1 : 0);
    EXPECT_EQ(countOf(secondLines, "Subject: second"), 1);
    EXPECT_TRUE(linesOf(report, c.sessionKept ? 2 : 3).empty()) << "one fresh session at most";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptEndOfData,
    testing::Values(
        // Later than any other reply may come, within the end of data's own wait.
        EndOfDataCase{"late-end-of-data", MailOutcome::Sent, "", true, true},
        EndOfDataCase{"refused-end-of-data", MailOutcome::Refused, "5.7.1 looks like spam", true,
                      true},
        EndOfDataCase{"deferred-end-of-data", MailOutcome::Refused, "4.3.0 try again later", true,
                      true},
        EndOfDataCase{"silent-end-of-data", MailOutcome::Unknown, "接收数据超时!", false, true},
        EndOfDataCase{"closed-after-data", MailOutcome::Unknown, "网络出错!", false, true},
        EndOfDataCase{"garbage-end-of-data", MailOutcome::Unknown, "等待SMTP邮件服务器响应失败!",
                      false, true},
        // No reply before the end of data: the mail never went out.
        EndOfDataCase{"silent-rcpt", MailOutcome::Refused, "接收数据超时!", false, false}));

// A reply that keeps the session waiting is told, with the latest it may come, and its end
// too; one that comes within moments is no news. The scans and a close wait meanwhile.
TEST(SmtpScript, TellsAWaitForTheServersAnswerAndItsEnd) {
    struct Case {
        const char* scenario;
        bool told;
    } cases[] = {{"late-end-of-data", false}, {"silent-end-of-data", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ScriptPeer peer(c.scenario);
        SmtpSession session;
        // The end of data waits 4 s: longer than a wait takes to be told.
        constexpr int kTimeoutMs = 1000;
        ASSERT_TRUE(peer.connect(session, kUser, kPassword, kTimeoutMs));
        std::vector<std::optional<SmtpWait>> heard;
        session.SetWaitListener(
            [&](const std::optional<SmtpWait>& wait) { heard.push_back(wait); });
        const auto seconds = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
        const std::int64_t sent = seconds();
        SmtpSendTo(session, "s", "b", "a@x.test", kUser);
        const std::int64_t answered = seconds();
        if (!c.told) {
            EXPECT_TRUE(heard.empty());
            continue;
        }
        ASSERT_EQ(heard.size(), 2u);
        ASSERT_TRUE(heard[0].has_value());
        EXPECT_EQ(heard[0]->host, "127.0.0.1");
        EXPECT_TRUE(heard[0]->endOfData);
        // Told with the end of the wait, which is when it ended.
        EXPECT_GE(heard[0]->until, sent + kSmtpEndOfDataWaitFactor * kTimeoutMs / 1000 - 1);
        EXPECT_LE(heard[0]->until, answered + 1);
        EXPECT_FALSE(heard[1].has_value());
        // No one hears of the next once the listener is gone.
        session.SetWaitListener({});
    }
}

TEST(SmtpScript, ReopensTheSessionWhenNoopIsRefused) {
    ScriptPeer peer("noop-refused");
    // As if the session had sat idle for long: it is probed before every mail.
    SmtpSession session(platform::connectTransport, std::chrono::milliseconds(0));
    ASSERT_TRUE(peer.connect(session));
    EXPECT_EQ(SmtpSendTo(session, "s", "b", "a@x.test", kUser).error, "");
    const PeerReport report = peer.report();
    const auto first = linesOf(report, 1);
    EXPECT_EQ(first.back(), "NOOP");
    EXPECT_EQ(countOf(first, "MAIL"), 0);
    const auto second = linesOf(report, 2);
    EXPECT_EQ(countOf(second, "AUTH"), 0) << "the scripted server offers no login";
    EXPECT_EQ(countOf(second, "DATA"), 1);
}

TEST(SmtpScript, ASessionThatAnsweredMomentsAgoIsNotProbed) {
    ScriptPeer peer("noop-refused");
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session));
    EXPECT_EQ(SmtpSendTo(session, "s", "b", "a@x.test", kUser).error, "");
    EXPECT_EQ(SmtpSendTo(session, "t", "b", "a@x.test", kUser).error, "");
    const auto first = linesOf(peer.report(), 1);
    EXPECT_EQ(countOf(first, "NOOP"), 0);
    EXPECT_EQ(countOf(first, "DATA"), 2);
}

}  // namespace
}  // namespace qelt
