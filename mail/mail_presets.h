#pragma once
// The SMTP servers of the common mailboxes, chosen by the provider suffix the seller types, so
// that a seller who knows only "@163.com" gets a server, a port and a security that work.

#include <optional>
#include <string_view>

#include "mail/smtp_session.h"
#include "text/text.h"

namespace qelt {

struct MailPreset {
    Text server;
    int port = kSmtpDefaultPort;
    MailSecurity security = MailSecurity::StartTls;

    bool operator==(const MailPreset&) const = default;
};

// The provider's documented server for a text such as "@163.com" or "seller@163.com" (the
// domain after the last "@", regardless of case and blanks).
// A provider not in the table gets "smtp." + its domain, port 587 with STARTTLS: the
// submission port, which mail providers keep open where they block 25. Nothing when the text
// has no "@" followed by a dotted domain.
std::optional<MailPreset> MailPresetFor(std::string_view providerBox);

// "starttls", "tls" or "none": the MailSecurity setting's words, as ParseMailSecurity reads
// them.
std::string_view MailSecurityName(MailSecurity security);

}  // namespace qelt
