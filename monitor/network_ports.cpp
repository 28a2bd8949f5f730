#include "monitor/network_ports.h"

#include "mail/smtp_session.h"
#include "monitor/stop_request.h"
#include "web/web_request.h"

namespace qelt {

Text RecordPageSource::Fetch(const StopRequest& stop) {
    return bytesToText(FetchPage(address_, &stop.Flag()));
}

Text SessionMail::Send(const Text& subject, const Text& body, const Text& recipient,
                       const Text& sender) {
    return SmtpSendTo(session_, subject, body, recipient, sender).error;
}

Text SessionMail::SendWithHtml(const Text& subject, const Text& body, const Text& html,
                               const Text& recipient, const Text& sender) {
    return SmtpSendTo(session_, subject, body, recipient, sender, html).error;
}

}  // namespace qelt
