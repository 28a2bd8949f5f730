#include "monitor/network_ports.h"

#include "delivery/stop_request.h"
#include "health/shop_health.h"
#include "mail/mail_settings.h"
#include "mail/smtp_session.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/net/secure_wipe.h"
#include "web/web_request.h"

namespace qelt {

FetchedPage RecordPageSource::Fetch(const StopRequest& stop) {
    // An answer with an error status (the service's busy page with 500) is no record list: as
    // a failed fetch it cannot stand for the payments listed when monitoring starts.
    int status = 0;
    Text failure;
    const Bytes body = FetchPage(address_, &stop.Flag(), &status, &failure);
    if (!failure.empty()) return FetchedPage::Failed(failure);
    // The service turns a lapsed sign-in away with 401 or 403: the seller must sign in again,
    // and waiting for the network to come back would wait for ever.
    if (status == 401 || status == 403)
        return FetchedPage::SignInRefused(GBK("交易记录页面拒绝了登录（HTTP ") + toText(status) +
                                          GBK("）"));
    if (status / 100 != 2) return FetchedPage::Failed(GBK("服务器答复 HTTP ") + toText(status));
    if (body.empty()) return FetchedPage::Failed(GBK("服务器答复了空页面"));
    return FetchedPage(bytesToText(body));
}

MailResult SessionMail::Send(const Text& subject, const Text& body, const Text& recipient,
                             const Text& sender) {
    return SendWithHtml(subject, body, {}, recipient, sender);
}

MailResult SessionMail::SendWithHtml(const Text& subject, const Text& body, const Text& html,
                                     const Text& recipient, const Text& sender) {
    MailLoginFailure failure;
    MailResult result = SmtpSendTo(session_, subject, body, recipient, sender, html, &failure);
    // A mail that failed because the session could not log in again says why in the server's
    // words, not only that the login failed. On one line: the text may go into a list's cell.
    if (result.outcome != MailOutcome::Sent) {
        const Text reason = MailFailureReason(failure);
        if (!reason.empty()) result.error.append(" ").append(replaceSubtext(reason, "\r\n", " "));
    }
    return result;
}

LoggingInMail::LoggingInMail(SmtpSession& session, Text provider, Text account, SecretText password,
                             MailServerSettings server)
    : session_(session),
      mail_(session),
      provider_(std::move(provider)),
      account_(std::move(account)),
      password_(std::move(password)),
      server_(std::move(server)) {}

MailResult LoggingInMail::Send(const Text& subject, const Text& body, const Text& recipient,
                               const Text& sender) {
    logIn();
    return mail_.Send(subject, body, recipient, sender);
}

MailResult LoggingInMail::SendWithHtml(const Text& subject, const Text& body, const Text& html,
                                       const Text& recipient, const Text& sender) {
    logIn();
    return mail_.SendWithHtml(subject, body, html, recipient, sender);
}

MailWaitReport::MailWaitReport(SmtpSession& session, ShopHealth& health) : session_(session) {
    session_.SetWaitListener([&health](const std::optional<SmtpWait>& wait) {
        if (wait) {
            health.MailWaiting(MailWaitText(*wait), toText(platform::localTimeAt(wait->until)));
        } else {
            health.MailWaitOver();
        }
    });
}

MailWaitReport::~MailWaitReport() {
    session_.SetWaitListener({});
}

Text MailWaitText(const SmtpWait& wait) {
    // After the end of data the server decides whether it takes the mail: the buyer's key
    // may be on its way.
    return GBK("邮件服务器 ") + wait.host +
           (wait.endOfData ? GBK(" 确认收下邮件") : GBK(" 的答复"));
}

void LoggingInMail::logIn() {
    if (loggedIn_) return;
    if (session_.IsOpen()) {
        loggedIn_ = true;
        return;
    }
    Text given(password_.view());
    loggedIn_ = ConnectMailAccount(session_, provider_, account_, given, server_);
    platform::wipeString(given);
}

}  // namespace qelt
