#include "monitor/network_ports.h"

#include "mail/smtp_session.h"
#include "monitor/stop_request.h"
#include "web/web_request.h"

namespace qelt {

Text RecordPageSource::Fetch(const StopRequest& stop) {
    return bytesToText(FetchPage(address_, &stop.Flag()));
}

MailResult SessionMail::Send(const Text& subject, const Text& body, const Text& recipient,
                             const Text& sender) {
    // The session tells no unknown outcome apart yet: every error counts as a refusal.
    Text error = SmtpSendTo(session_, subject, body, recipient, sender);
    const MailOutcome outcome = error.empty() ? MailOutcome::Sent : MailOutcome::Refused;
    return {outcome, std::move(error)};
}

}  // namespace qelt
