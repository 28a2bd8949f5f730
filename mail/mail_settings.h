#pragma once
// Where the shipping mailbox's SMTP server is and how to reach it, from the settings
// MailServer, MailPort, MailSecurity and CaFile, and the login check shared by the test button
// and the start of monitoring.

#include <optional>
#include <string_view>

#include "mail/smtp_session.h"
#include "text/text.h"

namespace qelt {

struct MailServerSettings {
    Text server;  // MailServer; empty: "smtp." followed by the provider's domain
    int port = kSmtpDefaultPort;
    MailSecurity security = MailSecurity::StartTls;
    Text caFile;  // CaFile; empty: the system's trusted certificates
};

// "starttls", "tls" or "none", regardless of case and surrounding blanks; nothing otherwise.
std::optional<MailSecurity> ParseMailSecurity(std::string_view text);

// The settings' texts as the shell reads them. An empty or unknown security falls back to
// starttls, never to plain; a port outside 1..65535 to 25.
MailServerSettings MakeMailServerSettings(std::string_view server, int port,
                                          std::string_view security, std::string_view caFile);

// The second account's server, from BackupMailServer, BackupMailPort and BackupMailSecurity
// where set, else what its provider suffix implies (MailPresetFor: the provider's own, or
// "smtp." + the domain on 587 with STARTTLS). A port outside 1..65535 or a security not
// understood counts as not set: never plain unless "none" was asked for.
MailServerSettings MakeBackupMailServer(std::string_view providerBox, std::string_view server,
                                        std::string_view port, std::string_view security,
                                        std::string_view caFile);

// MailServer when set, else "smtp." followed by the provider box's text after its last "@"
// ("smtp." alone when the box holds no "@").
Text MailHost(const Text& providerBox, const MailServerSettings& settings);

// The core of the test button and of the start of monitoring's login check: SmtpConnect with
// the host above, the configured port and security, and the account and password boxes' texts.
// The session stays open after a success; failure, when given, gets why it failed.
bool ConnectMailAccount(SmtpSession& session, const Text& providerBox, const Text& account,
                        const Text& password, const MailServerSettings& settings,
                        MailLoginFailure* failure = nullptr);

// The reason of a failed login as the seller reads it (GBK, one or two lines), to follow the
// box's own text; empty for MailFailure::None.
Text MailFailureReason(const MailLoginFailure& failure);

// The box's text, then on the next line the reason, when there is one.
Text WithMailFailureReason(const Text& boxText, const MailLoginFailure& failure);

}  // namespace qelt
