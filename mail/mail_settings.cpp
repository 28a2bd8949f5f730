#include "mail/mail_settings.h"

#include "text/extract.h"

namespace qelt {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<MailSecurity> ParseMailSecurity(std::string_view text) {
    text = trimmed(text);
    if (equalIgnoringCase(text, "starttls")) return MailSecurity::StartTls;
    if (equalIgnoringCase(text, "tls")) return MailSecurity::Tls;
    if (equalIgnoringCase(text, "none")) return MailSecurity::None;
    return std::nullopt;
}

MailServerSettings MakeMailServerSettings(std::string_view server, int port,
                                          std::string_view security, std::string_view caFile) {
    MailServerSettings settings;
    settings.server = Text(trimmed(server));
    settings.port = port >= 1 && port <= 65535 ? port : kSmtpDefaultPort;
    settings.security = ParseMailSecurity(security).value_or(MailSecurity::StartTls);
    settings.caFile = Text(trimmed(caFile));
    return settings;
}

Text MailHost(const Text& providerBox, const MailServerSettings& settings) {
    if (!settings.server.empty()) return settings.server;
    return "smtp." + textAfterLast(providerBox, "@");
}

bool ConnectMailAccount(SmtpSession& session, const Text& providerBox, const Text& account,
                        const Text& password, const MailServerSettings& settings) {
    return SmtpConnect(session, MailHost(providerBox, settings), settings.port, account, password,
                       std::nullopt, {settings.security, settings.caFile});
}

}  // namespace qelt
