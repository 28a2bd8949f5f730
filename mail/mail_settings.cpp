#include "mail/mail_settings.h"

#include "mail/mail_presets.h"
#include "platform/base/codepage.h"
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

MailServerSettings MakeBackupMailServer(std::string_view providerBox, std::string_view server,
                                        std::string_view port, std::string_view security,
                                        std::string_view caFile) {
    const std::optional<MailPreset> preset = MailPresetFor(providerBox);
    MailServerSettings settings;
    settings.server = Text(trimmed(server));
    if (settings.server.empty() && preset) settings.server = preset->server;
    const int number = toInt(trimmed(port));
    settings.port = number >= 1 && number <= 65535 ? number : preset ? preset->port : 587;
    settings.security =
        ParseMailSecurity(security).value_or(preset ? preset->security : MailSecurity::StartTls);
    settings.caFile = Text(trimmed(caFile));
    return settings;
}

Text MailHost(const Text& providerBox, const MailServerSettings& settings) {
    if (!settings.server.empty()) return settings.server;
    return "smtp." + textAfterLast(providerBox, "@");
}

bool ConnectMailAccount(SmtpSession& session, const Text& providerBox, const Text& account,
                        const Text& password, const MailServerSettings& settings,
                        MailLoginFailure* failure) {
    return SmtpConnect(session, MailHost(providerBox, settings), settings.port, account, password,
                       std::nullopt, {settings.security, settings.caFile}, failure);
}

Text MailFailureReason(const MailLoginFailure& failure) {
    const auto withDetail = [&](const Text& text) {
        return failure.detail.empty() ? text : text + GBK("：") + failure.detail;
    };
    switch (failure.kind) {
        case MailFailure::None:
            return {};
        case MailFailure::AuthenticationRefused:
            // The common cause by far: the mailbox's login password given where the provider
            // wants the authorization code made for mail programs.
            return withDetail(GBK("原因：服务器拒绝了邮箱账号或密码")) +
                   GBK("\r\n多数邮箱需要填写授权码，而不是登录密码。");
        case MailFailure::NoStartTls:
            return GBK(
                "原因：服务器不支持STARTTLS加密，密码未发送。请改用SSL/TLS（通常是465端口）。");
        case MailFailure::Certificate:
            return withDetail(GBK("原因：加密连接失败，服务器的证书未通过验证"));
        case MailFailure::Timeout:
            return GBK("原因：服务器没有按时回应（超时），请检查服务器地址、端口和加密方式。");
        case MailFailure::ConnectionRefused:
            return GBK("原因：服务器拒绝连接，该端口上没有邮件服务，请检查端口。");
        case MailFailure::HostNotFound:
            return GBK("原因：找不到邮件服务器，请检查服务器地址。");
        case MailFailure::Other:
            break;
    }
    return withDetail(GBK("原因：邮件服务器出错"));
}

Text WithMailFailureReason(const Text& boxText, const MailLoginFailure& failure) {
    const Text reason = MailFailureReason(failure);
    return reason.empty() ? boxText : boxText + "\r\n" + reason;
}

}  // namespace qelt
