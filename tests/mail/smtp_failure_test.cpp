// Why a login failed, as the session classifies it for the seller, and a change of server
// while the session is logged in: the next mail goes through the new server.
#include <gtest/gtest.h>

#include <functional>

#include "mail/mail_settings.h"
#include "mail/smtp_session.h"
#include "platform/base/codepage.h"
#include "tests/mail/smtp_peer.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

using test::PeerReport;
using test::PythonServer;

const Text& kUser = test::kPeerUser;
const Text& kPassword = test::kPeerPassword;
constexpr int kShortTimeoutMs = test::kShortReplyTimeoutMs;

// The aiosmtpd peer, with its certificate made in a fresh folder.
struct RealPeer {
    explicit RealPeer(std::vector<std::string> args)
        : server("tests/mail/smtp_server.py", withFolder(std::move(args))) {}
    std::vector<std::string> withFolder(std::vector<std::string> args) {
        args.insert(args.end(), {"--cert-dir", folder.path()});
        return args;
    }
    Text caFile() const { return folder.file("cert.pem"); }
    PeerReport report() { return test::collectReport(server); }

    test::TempFolder folder;
    PythonServer server;
};

struct ReasonCase {
    const char* name;
    // Connects as the case needs and returns SmtpConnect's failure.
    std::function<MailLoginFailure(SmtpSession&)> connect;
    MailFailure kind;
    std::string inReason;  // UTF-8, found in the text the seller reads
    platform::Connector connector = platform::connectTransport;
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

MailLoginFailure connectTo(SmtpSession& session, const Text& host, int port,
                           const SmtpSecurity& security, std::optional<int> timeoutMs = {}) {
    MailLoginFailure failure{MailFailure::Other, "unset"};
    EXPECT_FALSE(SmtpConnect(session, host, port, kUser, kPassword, timeoutMs, security, &failure));
    return failure;
}

MailLoginFailure scripted(SmtpSession& session, const char* scenario, MailSecurity security,
                          std::optional<int> timeoutMs = {}) {
    PythonServer peer("tests/mail/smtp_script_server.py", {scenario});
    return connectTo(session, "127.0.0.1", peer.port(), {security, ""}, timeoutMs);
}

class LoginReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(LoginReason, IsToldAfterTheBoxTextOnALineOfItsOwn) {
    SmtpSession session(GetParam().connector);
    const MailLoginFailure failure = GetParam().connect(session);
    EXPECT_EQ(failure.kind, GetParam().kind);
    EXPECT_EQ(session.LastLoginFailure().kind, GetParam().kind);
    const Text shown = WithMailFailureReason(platform::utf8ToGbk("登陆失败"), failure);
    EXPECT_EQ(shown.rfind(platform::utf8ToGbk("登陆失败\r\n原因："), 0), 0u) << shown;
    EXPECT_NE(shown.find(platform::utf8ToGbk(GetParam().inReason)), Text::npos)
        << platform::gbkToUtf8(shown);
    EXPECT_EQ(shown.find(kPassword), Text::npos);
    EXPECT_FALSE(session.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoginReason,
    testing::Values(
        ReasonCase{"authentication refused, with the server's words",
                   [](SmtpSession& s) { return scripted(s, "auth-refused", MailSecurity::None); },
                   MailFailure::AuthenticationRefused,
                   "535 5.7.8 Login fail: use the authorization code"},
        ReasonCase{"no STARTTLS offered",
                   [](SmtpSession& s) { return scripted(s, "split", MailSecurity::StartTls); },
                   MailFailure::NoStartTls, "STARTTLS"},
        ReasonCase{"a server that stays silent",
                   [](SmtpSession& s) {
                       return scripted(s, "silent-greeting", MailSecurity::None, kShortTimeoutMs);
                   },
                   MailFailure::Timeout, "超时"},
        ReasonCase{"nothing listening on the port",
                   [](SmtpSession& s) {
                       int port = 0;
                       {
                           PythonServer gone("tests/mail/smtp_script_server.py", {"split"});
                           port = gone.port();
                       }
                       return connectTo(s, "127.0.0.1", port, {MailSecurity::None, ""});
                   },
                   MailFailure::ConnectionRefused, "拒绝连接"},
        ReasonCase{"a host that does not exist",
                   [](SmtpSession& s) {
                       return connectTo(s, "smtp.nothing.invalid", 465, {MailSecurity::Tls, ""});
                   },
                   MailFailure::HostNotFound, "找不到",
                   // As the resolver answers for a name it does not know: no lookup leaves
                   // the machine.
                   [](const platform::TransportOptions&) {
                       platform::ConnectResult result;
                       result.failure = platform::ConnectFailure::Connect;
                       result.problem = platform::ConnectProblem::HostNotFound;
                       result.detail = "Name or service not known";
                       return result;
                   }},
        ReasonCase{
            "a certificate no one trusts, with the verification's reason",
            [](SmtpSession& s) {
                RealPeer peer({"--security", "tls"});
                // The system's certificates do not include the test's own.
                return connectTo(s, "127.0.0.1", peer.server.port(), {MailSecurity::Tls, ""});
            },
            MailFailure::Certificate, "certificate"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(LoginReason, ShowsTheServersWordsBoundedAndWithoutControlCharacters) {
    SmtpSession session;
    const MailLoginFailure failure = scripted(session, "auth-refused-hostile", MailSecurity::None);
    ASSERT_EQ(failure.kind, MailFailure::AuthenticationRefused);
    EXPECT_EQ(failure.detail.rfind("535 ?[2Jgo away away", 0), 0u) << failure.detail;
    EXPECT_LE(failure.detail.size(), 210u);
    EXPECT_TRUE(failure.detail.ends_with("..."));
}

TEST(LoginReason, IsNoneAfterASuccessAndNoReasonFollowsTheText) {
    RealPeer peer({"--security", "starttls"});
    SmtpSession session;
    MailLoginFailure failure{MailFailure::Other, "unset"};
    ASSERT_TRUE(SmtpConnect(session, "127.0.0.1", peer.server.port(), kUser, kPassword,
                            std::nullopt, {MailSecurity::StartTls, peer.caFile()}, &failure));
    EXPECT_EQ(failure.kind, MailFailure::None);
    EXPECT_EQ(WithMailFailureReason("x", failure), "x");
}

TEST(SmtpChangeServer, TheNextMailGoesThroughTheNewServerWithTheSameLogin) {
    RealPeer first({"--security", "starttls"});
    RealPeer second({"--security", "tls"});
    SmtpSession session;
    ASSERT_TRUE(SmtpConnect(session, "127.0.0.1", first.server.port(), kUser, kPassword,
                            std::nullopt, {MailSecurity::StartTls, first.caFile()}));
    ASSERT_EQ(SmtpSendTo(session, "one", "b", "a@x.test", kUser).error, "");

    SmtpChangeServer(session, "127.0.0.1", second.server.port(),
                     {MailSecurity::Tls, second.caFile()});
    ASSERT_EQ(SmtpSendTo(session, "two", "b", "a@x.test", kUser).error, "") << session.LastError();
    // The same server again costs no new connection.
    SmtpChangeServer(session, "127.0.0.1", second.server.port(),
                     {MailSecurity::Tls, second.caFile()});
    ASSERT_EQ(SmtpSendTo(session, "three", "b", "a@x.test", kUser).error, "");

    const PeerReport old = first.report();
    ASSERT_EQ(old.mails.size(), 1u);
    EXPECT_EQ(old.mails[0].at("subject"), "one");
    EXPECT_EQ(old.count("CMD QUIT"), 1);  // left politely before the change's mail
    const PeerReport now = second.report();
    ASSERT_EQ(now.mails.size(), 2u);
    EXPECT_EQ(now.mails[0].at("subject"), "two");
    EXPECT_EQ(now.count("CONNECT"), 1);
    EXPECT_EQ(now.count("AUTH LOGIN seller@example.com ok"), 1);
}

TEST(SmtpChangeServer, BeforeAnyLoginChangesNothingAndAnEmptyHostIsIgnored) {
    RealPeer peer({"--security", "starttls"});
    SmtpSession session;
    SmtpChangeServer(session, "127.0.0.1", 1, {MailSecurity::None, ""});
    EXPECT_EQ(SmtpSendTo(session, "s", "b", "a@x.test", kUser).error,
              platform::utf8ToGbk("未连接到SMTP服务器!"));
    ASSERT_TRUE(SmtpConnect(session, "127.0.0.1", peer.server.port(), kUser, kPassword,
                            std::nullopt, {MailSecurity::StartTls, peer.caFile()}));
    SmtpChangeServer(session, "", 1, {MailSecurity::None, ""});
    EXPECT_EQ(SmtpSendTo(session, "s", "b", "a@x.test", kUser).error, "");
}

}  // namespace
}  // namespace qelt
