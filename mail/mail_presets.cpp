#include "mail/mail_presets.h"

#include <cctype>

namespace qelt {

namespace {

struct KnownProvider {
    std::string_view domain;
    std::string_view server;
    int port;
    MailSecurity security;
};

// From the providers' help pages. The Chinese providers offer 25 without TLS and 465 with TLS
// from the first byte, and want the mailbox's authorization code (授权码) as the password;
// Outlook.com takes submissions on 587 with STARTTLS only; Gmail offers 465 and 587 alike.
constexpr KnownProvider kKnownProviders[] = {
    {"qq.com", "smtp.qq.com", 465, MailSecurity::Tls},
    {"foxmail.com", "smtp.qq.com", 465, MailSecurity::Tls},
    {"163.com", "smtp.163.com", 465, MailSecurity::Tls},
    {"126.com", "smtp.126.com", 465, MailSecurity::Tls},
    {"yeah.net", "smtp.yeah.net", 465, MailSecurity::Tls},
    {"sina.com", "smtp.sina.com", 465, MailSecurity::Tls},
    {"sina.cn", "smtp.sina.cn", 465, MailSecurity::Tls},
    {"outlook.com", "smtp-mail.outlook.com", 587, MailSecurity::StartTls},
    {"hotmail.com", "smtp-mail.outlook.com", 587, MailSecurity::StartTls},
    {"live.com", "smtp-mail.outlook.com", 587, MailSecurity::StartTls},
    {"gmail.com", "smtp.gmail.com", 465, MailSecurity::Tls},
};

constexpr int kSubmissionPort = 587;

// As MailHost reads the box: the text after its last "@", nothing without one (the box holds
// the address's suffix, and the sender's address is made with it).
Text domainOf(std::string_view text) {
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos) return {};
    Text domain;
    for (const char c : text.substr(at + 1)) {
        if (c == ' ' || c == '\t') continue;
        domain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return domain;
}

}  // namespace

std::optional<MailPreset> MailPresetFor(std::string_view providerBox) {
    const Text domain = domainOf(providerBox);
    if (domain.empty() || domain.find('.') == Text::npos) return std::nullopt;
    for (const KnownProvider& known : kKnownProviders) {
        if (domain == known.domain) {
            return MailPreset{Text(known.server), known.port, known.security};
        }
    }
    return MailPreset{"smtp." + domain, kSubmissionPort, MailSecurity::StartTls};
}

std::string_view MailSecurityName(MailSecurity security) {
    switch (security) {
        case MailSecurity::StartTls:
            return "starttls";
        case MailSecurity::Tls:
            return "tls";
        case MailSecurity::None:
            break;
    }
    return "none";
}

}  // namespace qelt
