#include "mail/mail_settings.h"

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

}  // namespace
}  // namespace qelt
