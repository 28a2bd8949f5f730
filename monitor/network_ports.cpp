#include "monitor/network_ports.h"

#include "mail/mail_settings.h"
#include "mail/smtp_session.h"
#include "monitor/stop_request.h"
#include "platform/base/codepage.h"
#include "web/web_request.h"

namespace qelt {

FetchedPage RecordPageSource::Fetch(const StopRequest& stop) {
    // An answer with an error status (the service's busy page with 500) is no record list: as
    // a failed fetch it cannot stand for the payments listed when monitoring starts.
    int status = 0;
    Text failure;
    const Bytes body = FetchPage(address_, &stop.Flag(), &status, &failure);
    if (!failure.empty()) return FetchedPage::Failed(failure);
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
    MailResult result = SmtpSendTo(session_, subject, body, recipient, sender, html);
    // A mail that failed because the session could not log in again says why in the server's
    // words, not only that the login failed. On one line: the text may go into a list's cell.
    if (result.outcome != MailOutcome::Sent) {
        const Text reason = MailFailureReason(session_.LastLoginFailure());
        if (!reason.empty()) result.error += " " + replaceSubtext(reason, "\r\n", " ");
    }
    return result;
}

}  // namespace qelt
