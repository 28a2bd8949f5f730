#include "mail/mail_settings.h"

#include "mail/mail_presets.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

TEST(MailHost, IsSmtpAndTheProvidersDomainUnlessAServerIsSet) {
    MailServerSettings settings;
    EXPECT_EQ(MailHost("@126.com", settings), "smtp.126.com");
    EXPECT_EQ(MailHost("a@b@qq.com", settings), "smtp.qq.com");
    EXPECT_EQ(MailHost("126.com", settings), "smtp.");
    EXPECT_EQ(MailHost("", settings), "smtp.");
    settings.server = "mail.example.net";
    EXPECT_EQ(MailHost("@126.com", settings), "mail.example.net");
}

TEST(MakeMailServerSettings, FallsBackToSafeDefaults) {
    const MailServerSettings tls = MakeMailServerSettings(" relay.test ", 465, " TLS ", "ca.pem");
    EXPECT_EQ(tls.server, "relay.test");
    EXPECT_EQ(tls.port, 465);
    EXPECT_EQ(tls.security, MailSecurity::Tls);
    EXPECT_EQ(tls.caFile, "ca.pem");
    EXPECT_EQ(MakeMailServerSettings("", 25, "none", "").security, MailSecurity::None);
    // A typo never turns encryption off.
    EXPECT_EQ(MakeMailServerSettings("", 25, "ssl", "").security, MailSecurity::StartTls);
    EXPECT_EQ(MakeMailServerSettings("", 25, "", "").security, MailSecurity::StartTls);
    EXPECT_EQ(MakeMailServerSettings("", 0, "", "").port, 25);
    EXPECT_EQ(MakeMailServerSettings("", 70000, "", "").port, 25);
    EXPECT_FALSE(ParseMailSecurity("ssl"));
}

// The second account has no server boxes of its own: its suffix decides, unless the settings
// name a server, and a bad port or security never turns encryption off.
TEST(MakeBackupMailServer, IsTheSuffixsOwnUnlessTheSettingsSayOtherwise) {
    const struct {
        const char* provider;
        const char* server;
        const char* port;
        const char* security;
        MailServerSettings expected;
    } cases[] = {
        {"@163.com", "", "", "", {"smtp.163.com", 465, MailSecurity::Tls, ""}},
        {"@shop.example", "", "", "", {"smtp.shop.example", 587, MailSecurity::StartTls, ""}},
        {"@163.com", " relay.test ", "2525", "none", {"relay.test", 2525, MailSecurity::None, ""}},
        {"@163.com", "relay.test", "0", "ssl", {"relay.test", 465, MailSecurity::Tls, ""}},
        {"", "", "70000", "", {"", 587, MailSecurity::StartTls, ""}},
    };
    for (const auto& c : cases) {
        const MailServerSettings got =
            MakeBackupMailServer(c.provider, c.server, c.port, c.security, "");
        EXPECT_EQ(got.server, c.expected.server) << c.provider << c.server;
        EXPECT_EQ(got.port, c.expected.port) << c.provider << c.server;
        EXPECT_EQ(got.security, c.expected.security) << c.provider << c.server;
    }
}

struct PresetCase {
    const char* providerBox;
    const char* server;
    int port;
    MailSecurity security;
};

TEST(MailPresetFor, GivesTheProvidersOwnServerAndSubmissionWithStartTlsForOthers) {
    const PresetCase cases[] = {
        {"@qq.com", "smtp.qq.com", 465, MailSecurity::Tls},
        {"@163.com", "smtp.163.com", 465, MailSecurity::Tls},
        {"@126.com", "smtp.126.com", 465, MailSecurity::Tls},
        {"@sina.com", "smtp.sina.com", 465, MailSecurity::Tls},
        {"@outlook.com", "smtp-mail.outlook.com", 587, MailSecurity::StartTls},
        {"@gmail.com", "smtp.gmail.com", 465, MailSecurity::Tls},
        // The whole address, capitals and blanks as a seller may type them.
        {"seller@QQ.com ", "smtp.qq.com", 465, MailSecurity::Tls},
        {" @ Gmail.COM", "smtp.gmail.com", 465, MailSecurity::Tls},
        // Not a provider of the table, nor one whose name merely ends like one.
        {"@shop.example", "smtp.shop.example", 587, MailSecurity::StartTls},
        {"@myqq.com", "smtp.myqq.com", 587, MailSecurity::StartTls},
    };
    for (const PresetCase& c : cases) {
        const auto preset = MailPresetFor(c.providerBox);
        ASSERT_TRUE(preset) << c.providerBox;
        EXPECT_EQ(*preset, (MailPreset{c.server, c.port, c.security})) << c.providerBox;
    }
    // As MailHost reads the box: no "@", no provider.
    for (const char* none : {"", "@", "163.com", "@localhost", "seller@"}) {
        EXPECT_FALSE(MailPresetFor(none)) << none;
    }
}

TEST(MailSecurityName, ReadsBackAsTheSameSecurity) {
    for (const MailSecurity s : {MailSecurity::StartTls, MailSecurity::Tls, MailSecurity::None}) {
        EXPECT_EQ(ParseMailSecurity(MailSecurityName(s)), s);
    }
}

}  // namespace
}  // namespace qelt
