#include "monitor/network_ports.h"

#include "mail/smtp_session.h"
#include "monitor/stop_request.h"
#include "web/web_request.h"

namespace qelt {

namespace {

// "HTTP/1.1 200 OK": a status of the 2xx class on the first line of the raw header block.
bool succeeded(std::string_view rawHeaders) {
    if (!rawHeaders.starts_with("HTTP/")) return false;
    const std::size_t space = rawHeaders.find(' ');
    return space != std::string_view::npos && rawHeaders.size() > space + 3 &&
           rawHeaders[space + 1] == '2';
}

}  // namespace

Text RecordPageSource::Fetch(const StopRequest& stop) {
    // An answer with an error status (the service's busy page with 500) is no record list: as
    // a failed fetch it cannot stand for the payments listed when monitoring starts.
    Text rawHeaders;
    const Bytes body = WebRequest(address_, 0, {}, nullptr, nullptr, nullptr, nullptr, false,
                                  nullptr, std::nullopt, &rawHeaders, &stop.Flag());
    return succeeded(rawHeaders) ? bytesToText(body) : Text();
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
