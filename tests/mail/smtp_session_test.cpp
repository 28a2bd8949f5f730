// The session against a real SMTP server (aiosmtpd) on 127.0.0.1.
#include "mail/smtp_session.h"

#include <gtest/gtest.h>

#include <thread>

#include "mail/mail_charset.h"
#include "mail/mail_settings.h"
#include "platform/base/codepage.h"
#include "tests/mail/smtp_peer.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

using test::PeerReport;
using test::PythonServer;

const Text& kUser = test::kPeerUser;
const Text& kPassword = test::kPeerPassword;

// An aiosmtpd server; with TLS, its certificate is made in a fresh folder.
struct Peer {
    explicit Peer(std::vector<std::string> args) : server(script(), withFolder(args)) {}

    static std::string script() { return "tests/mail/smtp_server.py"; }
    std::vector<std::string> withFolder(std::vector<std::string> args) {
        args.insert(args.end(), {"--cert-dir", folder.path()});
        return args;
    }
    Text caFile() const { return folder.file("cert.pem"); }
    PeerReport report() { return test::collectReport(server); }

    bool connect(SmtpSession& session, MailSecurity security, const Text& user = kUser,
                 const Text& password = kPassword, const Text& host = "127.0.0.1") {
        return SmtpConnect(session, host, server.port(), user, password, std::nullopt,
                           {security, caFile()});
    }

    test::TempFolder folder;
    PythonServer server;
};

bool contains(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The last command the server saw (its DISCONNECT may come before or after it is reported).
std::string lastCommand(const PeerReport& report) {
    for (auto e = report.events.rbegin(); e != report.events.rend(); ++e) {
        if (e->rfind("CMD ", 0) == 0) return *e;
    }
    return "";
}

// --- logging in -----------------------------------------------------------------------------

struct LoginCase {
    std::vector<std::string> serverArgs;
    MailSecurity security;
    const char* authCommand;  // the AUTH command the server must see, or "" for none
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.serverArgs) << " -> " << c.authCommand;
}

class LoginChoice : public testing::TestWithParam<LoginCase> {};

TEST_P(LoginChoice, TakesLoginElsePlainElseNone) {
    Peer peer(GetParam().serverArgs);
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, GetParam().security)) << session.LastError();
    EXPECT_TRUE(session.IsOpen());
    const PeerReport report = peer.report();
    const std::string auth = GetParam().authCommand;
    if (auth.empty()) {
        EXPECT_EQ(report.count("CMD AUTH"), 0);
    } else {
        EXPECT_EQ(report.count("CMD " + auth), 1) << testing::PrintToString(report.events);
        EXPECT_EQ(report.count("AUTH " + auth.substr(5) + " seller@example.com ok"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginChoice,
    testing::Values(
        LoginCase{{"--auth-in-clear"}, MailSecurity::None, "AUTH LOGIN"},
        LoginCase{{"--auth-in-clear", "--auth", "plain"}, MailSecurity::None, "AUTH PLAIN"},
        LoginCase{{"--auth-in-clear", "--auth", "off"}, MailSecurity::None, ""},
        LoginCase{{"--security", "starttls"}, MailSecurity::StartTls, "AUTH LOGIN"},
        LoginCase{
            {"--security", "starttls", "--auth", "plain"}, MailSecurity::StartTls, "AUTH PLAIN"},
        LoginCase{{"--security", "tls"}, MailSecurity::Tls, "AUTH LOGIN"}));

TEST(SmtpConnect, GreetsWithHeloAndLogsInNotWhenEhloIsRefused) {
    Peer peer({"--auth-in-clear", "--refuse-ehlo"});
    SmtpSession session;
    EXPECT_TRUE(peer.connect(session, MailSecurity::None));
    const PeerReport report = peer.report();
    EXPECT_EQ(report.count("CMD EHLO"), 1);
    EXPECT_EQ(report.count("CMD HELO"), 1);
    EXPECT_EQ(report.count("CMD AUTH"), 0);
}

TEST(SmtpConnect, GreetsWithHeloWithoutAPassword) {
    Peer peer({"--auth-in-clear"});
    SmtpSession session;
    EXPECT_TRUE(peer.connect(session, MailSecurity::None, kUser, ""));
    const PeerReport report = peer.report();
    EXPECT_EQ(report.count("CMD EHLO"), 0);
    EXPECT_EQ(report.count("CMD HELO"), 1);
    EXPECT_EQ(report.count("CMD AUTH"), 0);
}

TEST(SmtpConnect, FailsAfterQuitOnAWrongPassword) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    EXPECT_FALSE(peer.connect(session, MailSecurity::StartTls, kUser, "wrong"));
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(session.LastError(), platform::utf8ToGbk("登录指定SMTP邮件服务器“127.0.0.1”失败!"));
    const PeerReport report = peer.report();
    ASSERT_EQ(report.count("AUTH LOGIN seller@example.com fail"), 1);
    EXPECT_EQ(lastCommand(report), "CMD QUIT tls=1");
    // No session to send through: the failed connect leaves nothing to reopen.
    EXPECT_EQ(SmtpSendTo(session, "s", "b", "a@x.test", kUser).error,
              platform::utf8ToGbk("未连接到SMTP服务器!"));
}

TEST(SmtpConnect, UpgradesWithStartTlsAndLogsInOnlyOverTls) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls)) << session.LastError();
    const PeerReport report = peer.report();
    ASSERT_GE(report.events.size(), 5u);
    EXPECT_EQ(report.events[0], "CONNECT");
    EXPECT_EQ(report.events[1].rfind("CMD EHLO ", 0), 0u);
    EXPECT_NE(report.events[1].find("tls=0"), std::string::npos);
    EXPECT_EQ(report.events[2], "CMD STARTTLS tls=0");
    // RFC 3207: EHLO again once encrypted, then the login.
    EXPECT_NE(report.events[3].find("tls=1"), std::string::npos);
    EXPECT_EQ(report.events[3].rfind("CMD EHLO ", 0), 0u);
    EXPECT_EQ(report.events[4], "CMD AUTH LOGIN tls=1");
    EXPECT_EQ(SmtpSendTo(session, "s", "b", "a@x.test", kUser).error, "");
    EXPECT_TRUE(contains(peer.report().events, "CMD MAIL FROM:<seller@example.com> tls=1"));
}

TEST(SmtpConnect, SendsNoPasswordToAServerWithoutStartTls) {
    // Either server would take AUTH in the clear; the session must not offer it. One that
    // refuses EHLO has no extensions at all, STARTTLS included.
    for (const auto& args : {std::vector<std::string>{"--auth-in-clear"},
                             std::vector<std::string>{"--auth-in-clear", "--refuse-ehlo"}}) {
        Peer peer(args);
        SmtpSession session;
        EXPECT_FALSE(peer.connect(session, MailSecurity::StartTls));
        EXPECT_EQ(
            session.LastError(),
            platform::utf8ToGbk("SMTP邮件服务器“127.0.0.1”不支持STARTTLS加密连接，密码未发送!"));
        EXPECT_EQ(session.LastLoginFailure().kind, MailFailure::NoStartTls);
        const PeerReport report = peer.report();
        EXPECT_EQ(report.count("CMD AUTH"), 0);
        EXPECT_EQ(report.count("CMD HELO"), 0);
        EXPECT_EQ(lastCommand(report), "CMD QUIT tls=0");
    }
}

TEST(SmtpConnect, SendsNoPasswordToAServerWhoseCertificateIsNotTrusted) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    // The system's certificates do not include the test's own.
    EXPECT_FALSE(SmtpConnect(session, "127.0.0.1", peer.server.port(), kUser, kPassword,
                             std::nullopt, {MailSecurity::StartTls, ""}));
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(session.LastError().rfind(
                  platform::utf8ToGbk("与SMTP邮件服务器“127.0.0.1”建立加密连接失败!"), 0),
              0u)
        << session.LastError();
    // Found after STARTTLS, with the verification's own reason.
    EXPECT_EQ(session.LastLoginFailure().kind, MailFailure::Certificate);
    EXPECT_NE(session.LastLoginFailure().detail.find("certificate"), Text::npos)
        << session.LastLoginFailure().detail;
    EXPECT_EQ(peer.report().count("CMD AUTH"), 0);
}

TEST(SmtpConnect, EndsThePreviousSessionWithQuitFirst) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    const PeerReport report = peer.report();
    ASSERT_EQ(report.count("CONNECT"), 2);
    // The first session's last command comes before the second session starts.
    const auto second = std::find(report.events.begin() + 1, report.events.end(), "CONNECT");
    const auto lastCommand =
        std::find_if(std::make_reverse_iterator(second), report.events.rend(),
                     [](const std::string& e) { return e.rfind("CMD ", 0) == 0; });
    EXPECT_EQ(*lastCommand, "CMD QUIT tls=1");
}

// --- the mail as it arrives -----------------------------------------------------------------

TEST(SmtpSend, DeliversExactlyWhatWasSent) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    const std::string subject = "您购买的商品是[卡密ABC-123]";
    const std::string body = "Your card key is ABCD-EFGH-IJKL-MNOP. Thanks for buying!!!";
    ASSERT_EQ(body.size(), 58u);
    ASSERT_EQ(
        SmtpSendTo(session, platform::utf8ToGbk(subject), body, "135792468@qq.com", kUser).error,
        "");

    const PeerReport report = peer.report();
    ASSERT_EQ(report.mails.size(), 1u);
    auto mail = report.mails[0];
    EXPECT_EQ(mail["subject"], subject);
    EXPECT_EQ(mail["body"], body);
    EXPECT_EQ(mail["mail_from"], "seller@example.com");
    EXPECT_EQ(mail["rcpt_tos"], "135792468@qq.com");
    EXPECT_EQ(mail["from"], "seller@example.com");
    EXPECT_EQ(mail["to"], "135792468@qq.com");
    EXPECT_EQ(mail["reply_to"], "seller@example.com");
    EXPECT_EQ(mail["charset"], "us-ascii");
    EXPECT_EQ(mail["header_names"],
              "From,To,Subject,Date,Reply-To,MIME-Version,Content-type,Content-Transfer-Encoding");
    EXPECT_NE(mail["header_block"].find("Subject: =?gb2312?B?"), std::string::npos);
    EXPECT_FALSE(mail["date_parsed"].empty()) << "the Date line must parse";
    // 58 bytes are 80 Base64 characters: one line of 76 and one of 4.
    const std::string& lines = mail["body_raw"];
    const auto firstBreak = lines.find("\r\n");
    EXPECT_EQ(firstBreak, 76u);
    EXPECT_EQ(lines.find("\r\n", firstBreak + 2), 76u + 2 + 4);
}

TEST(SmtpSend, WritesListsNamesAndALongSubjectAsAMailProgramReadsThem) {
    Peer peer({"--security", "tls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::Tls));
    std::string subject = "长标题";
    for (int i = 0; i < 30; ++i)
        subject += "卡密";
    const std::string body = "您所购买的商品内容为\r\n\r\n【KEY】\r\n\r\n感谢您的购买!";
    const auto g = [](const std::string& s) { return platform::utf8ToGbk(s); };
    ASSERT_EQ(SmtpSend(session, g(subject), g(body), g("甲 <a@x.test>; b@x.test"), "c@x.test",
                       "hidden@x.test", g("店主 <seller@example.com>"), "help@example.com"),
              "");
    auto mail = peer.report().mails.at(0);
    EXPECT_EQ(mail["subject"], subject);
    EXPECT_NE(mail["header_block"].find("?=\r\n =?gb2312?B?"), std::string::npos)
        << "a long subject continues on folded lines";
    EXPECT_EQ(mail["body"], body);
    EXPECT_EQ(mail["charset"], "gb2312");
    EXPECT_EQ(mail["rcpt_tos"], "a@x.test,b@x.test,c@x.test,hidden@x.test");
    EXPECT_EQ(mail["to"], "甲 <a@x.test>, b@x.test");
    EXPECT_EQ(mail["cc"], "c@x.test");
    EXPECT_EQ(mail["from"], "店主 <seller@example.com>");
    EXPECT_EQ(mail["reply_to"], "help@example.com");
    EXPECT_EQ(mail["header_block"].find("hidden"), std::string::npos);
}

// --- texts a reader decodes exactly ---------------------------------------------------------

struct CharsetCase {
    const char* text;     // UTF-8: the subject, the sender's name and the body
    const char* charset;  // what each is labelled
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.text;
}

class ReaderCharset : public testing::TestWithParam<CharsetCase> {};

// The peer reads the mail as a mail program does (Python's email package, its default
// policy), each text by the charset it is labelled with.
TEST_P(ReaderCharset, LabelsEachTextSoThatAReaderDecodesItExactly) {
    Peer peer({"--auth-in-clear"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::None));
    const std::string text = GetParam().text;
    const Text gbk = platform::utf8ToGbk(text);
    ASSERT_EQ(platform::gbkToUtf8(gbk), text) << "code page 936 holds the text";
    ASSERT_EQ(SmtpSend(session, gbk, gbk, "a@x.test", {}, {}, gbk + " <seller@example.com>"), "");
    auto mail = peer.report().mails.at(0);
    EXPECT_EQ(mail["subject"], text);
    EXPECT_EQ(mail["from"], text + " <seller@example.com>");
    EXPECT_EQ(mail["body"], text);
    const std::string charset = GetParam().charset;
    EXPECT_EQ(mail["charset"], charset);
    EXPECT_NE(mail["header_block"].find("Subject: =?" + charset + "?B?"), std::string::npos);
    EXPECT_NE(mail["header_block"].find("From: =?" + charset + "?B?"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderCharset,
    testing::Values(CharsetCase{"您购买的商品是【卡密】，感谢您的购买！", "gb2312"},
                    // Characters GBK has and GB2312 has not.
                    CharsetCase{"喆镕珺的卡密", "gb18030"},
                    // Codes GB2312 has, but some readers take for other characters.
                    CharsetCase{"王·小明——卡密", "gb18030"}, CharsetCase{"充值卡€5", "gb18030"}));

TEST(SmtpSend, EveryCharacterOfCodePage936ReachesTheReaderExactly) {
    std::vector<Text> all{"\x80"};  // its one-byte euro sign and every two-byte character
    std::vector<Text> gb2312;       // those labelled gb2312 on their own
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const Text character{static_cast<char>(lead), static_cast<char>(trail)};
            if (trail == 0x7F ||
                platform::gbkToUtf8(character).find("\xEF\xBF\xBD") != std::string::npos) {
                continue;
            }
            all.push_back(character);
            if (toMailCharset(character).charset == "gb2312") gb2312.push_back(character);
        }
    }
    // GB2312's 7445 characters but the two that readers do not agree on.
    EXPECT_EQ(gb2312.size(), 7443u);

    Peer peer({"--auth-in-clear"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::None));
    // In mails of 2000 characters: the peer's report of each must fit the pipe it goes
    // through while the send waits.
    const auto sendInParts = [&](const std::vector<Text>& characters, const char* charset) {
        for (std::size_t at = 0; at < characters.size(); at += 2000) {
            Text body;
            for (std::size_t i = at; i < std::min(characters.size(), at + 2000); ++i)
                body += characters[i];
            ASSERT_EQ(SmtpSend(session, "part", body, "a@x.test", {}, {}, kUser), "");
            auto mail = peer.report().mails.at(0);
            if (charset != nullptr) {
                EXPECT_EQ(mail["charset"], charset);
            }
            EXPECT_TRUE(mail["body"] == platform::gbkToUtf8(body))
                << "the part from " << at << ", labelled " << mail["charset"];
        }
    };
    sendInParts(all, nullptr);
    sendInParts(gb2312, "gb2312");
}

TEST(SmtpSend, KeepsTwoMailsInARowApart) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    ASSERT_EQ(SmtpSend(session, "first", "one", "a@x.test", "c@x.test", "d@x.test", kUser), "");
    ASSERT_EQ(SmtpSend(session, "second", "two", "b@x.test", {}, {}, kUser), "");
    const PeerReport report = peer.report();
    ASSERT_EQ(report.mails.size(), 2u);
    auto second = report.mails[1];
    EXPECT_EQ(second["rcpt_tos"], "b@x.test");
    EXPECT_EQ(second["subject"], "second");
    EXPECT_EQ(second["body"], "two");
    EXPECT_EQ(second["cc"], "");
}

TEST(SmtpSendTo, RefusesARecipientThatIsMoreThanOneBareAddress) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    peer.report();
    for (const char* recipient :
         {"1,evil@x.test@qq.com", "evil <x@x.test>@qq.com", "@qq.com", "1;b@x.test@qq.com"}) {
        EXPECT_EQ(SmtpSendTo(session, "s", "b", recipient, kUser).error,
                  platform::utf8ToGbk("目的邮件地址格式错误!"))
            << recipient;
    }
    EXPECT_EQ(peer.report().count("CMD MAIL"), 0);
}

TEST(SmtpSend, ReportsAddressErrorsAndAMissingSession) {
    SmtpSession session;
    const auto g = [](const char* s) { return platform::utf8ToGbk(s); };
    EXPECT_EQ(SmtpSend(session, "s", "b", "a <broken", {}, {}, kUser), g("目的邮件地址格式错误!"));
    EXPECT_EQ(SmtpSend(session, "s", "b", "a@x.test", {}, "x>y<", kUser),
              g("目的邮件地址格式错误!"));
    EXPECT_EQ(SmtpSend(session, "s", "b", "a@x.test", {}, {}, "me <broken"),
              g("发信人邮件地址格式错误!"));
    EXPECT_EQ(SmtpSend(session, "s", "b", "a@x.test", {}, {}, kUser, Text("r <broken")),
              g("回复邮件地址格式错误!"));
    EXPECT_EQ(SmtpSend(session, "s", "b", "a@x.test", {}, {}, kUser), g("未连接到SMTP服务器!"));
    EXPECT_EQ(session.LastError(), g("未连接到SMTP服务器!"));
}

TEST(SmtpSend, NeedsARecipient) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    EXPECT_EQ(SmtpSend(session, "s", "b", " ; ,", {}, {}, kUser),
              platform::utf8ToGbk("未指定发送地址!"));
}

// --- a dropped session ----------------------------------------------------------------------

TEST(SmtpSend, ReopensASessionTheServerClosedAndDeliversOnce) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    peer.report();
    // What a server does with a session that has been idle for a few minutes.
    peer.server.send("DROP");
    for (auto line = peer.server.readLine(); line != "EVENT DISCONNECT";
         line = peer.server.readLine()) {
        ASSERT_TRUE(line) << "the server did not close the session";
    }
    EXPECT_EQ(SmtpSendTo(session, "after idle", "b", "a@x.test", kUser).error, "");
    const PeerReport report = peer.report();
    EXPECT_EQ(report.count("CONNECT"), 1);
    EXPECT_EQ(report.count("AUTH LOGIN seller@example.com ok"), 1);
    ASSERT_EQ(report.mails.size(), 1u);
    EXPECT_EQ(report.mails[0].at("subject"), "after idle");
    // The reopened session serves the next mail as it is.
    EXPECT_EQ(SmtpSendTo(session, "next", "b", "a@x.test", kUser).error, "");
    EXPECT_EQ(peer.report().count("CONNECT"), 0);
}

// --- two threads, one session ---------------------------------------------------------------

TEST(SmtpSession, KeepsTheMailsOfTwoThreadsWhole) {
    Peer peer({"--security", "starttls"});
    SmtpSession session;
    ASSERT_TRUE(peer.connect(session, MailSecurity::StartTls));
    const auto sendFive = [&session](const std::string& who) {
        for (int i = 0; i < 5; ++i) {
            const std::string id = who + std::to_string(i);
            EXPECT_EQ(SmtpSendTo(session, id, "body of " + id, id + "@x.test", kUser).error, "");
        }
    };
    std::thread worker(sendFive, "worker");
    sendFive("window");
    worker.join();
    const PeerReport report = peer.report();
    ASSERT_EQ(report.mails.size(), 10u);
    for (auto mail : report.mails) {
        EXPECT_EQ(mail["rcpt_tos"], mail["subject"] + "@x.test");
        EXPECT_EQ(mail["body"], "body of " + mail["subject"]);
    }
}

// --- the test button's core -----------------------------------------------------------------

TEST(ConnectMailAccount, LogsInWithTheBoxesAndTheSettings) {
    Peer peer({"--security", "starttls"});
    MailServerSettings settings;
    settings.server = "127.0.0.1";
    settings.port = peer.server.port();
    settings.caFile = peer.caFile();
    SmtpSession session;
    EXPECT_TRUE(ConnectMailAccount(session, "@example.com", kUser, kPassword, settings));
    EXPECT_TRUE(session.IsOpen());
    EXPECT_FALSE(ConnectMailAccount(session, "@example.com", kUser, "wrong", settings));
    EXPECT_FALSE(session.IsOpen());
}

}  // namespace
}  // namespace qelt
