#include "monitor/network_ports.h"

#include "mail/smtp_session.h"
#include "monitor/stop_request.h"
#include "web/web_request.h"

namespace qelt {

Text RecordPageSource::Fetch(const StopRequest& stop) {
    // An answer with an error status (the service's busy page with 500) is no record list: as
    // a failed fetch it cannot stand for the payments listed when monitoring starts.
    int status = 0;
    const Bytes body = FetchPage(address_, &stop.Flag(), &status);
    return status / 100 == 2 ? bytesToText(body) : Text();
}

MailResult SessionMail::Send(const Text& subject, const Text& body, const Text& recipient,
                             const Text& sender) {
    return SmtpSendTo(session_, subject, body, recipient, sender);
}

MailResult SessionMail::SendWithHtml(const Text& subject, const Text& body, const Text& html,
                                     const Text& recipient, const Text& sender) {
    return SmtpSendTo(session_, subject, body, recipient, sender, html);
}

}  // namespace qelt
