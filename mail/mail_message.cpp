#include "mail/mail_message.h"

#include "mail/base64.h"
#include "mail/header_text.h"
#include "mail/mail_charset.h"

namespace qelt {

namespace {

Text joined(const std::vector<MailAddress>& list) {
    Text out;
    for (const MailAddress& address : list) {
        if (!out.empty()) out += ',';
        out += formatMailAddress(address);
    }
    return out;
}

// Base64 lines never hold "-", so no part's content can end the part early.
constexpr const char* kBoundary = "=_qelt-alternative-part";

Text partHeader(const Text& type, const Text& body) {
    return Text("--") + kBoundary + "\r\nContent-Type: " + type + "; charset=\"" +
           bodyCharset(body) + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
}

}  // namespace

Text formatMailAddress(const MailAddress& address) {
    if (address.name.empty()) return address.address;
    return encodeHeaderText(cleanHeaderText(address.name)) + " <" + address.address + ">";
}

Text bodyCharset(const Text& body) {
    return toMailCharset(body).charset;
}

std::vector<Text> headerLines(const MailMessage& message, const Text& date) {
    std::vector<Text> lines;
    lines.push_back("From: " + formatMailAddress(message.sender) + "\r\n");
    lines.push_back("To: " + joined(message.to) + "\r\n");
    if (!message.copy.empty()) lines.push_back("Cc: " + joined(message.copy) + "\r\n");
    lines.push_back("Subject: " + encodeHeaderText(cleanHeaderText(message.subject)) + "\r\n");
    lines.push_back("Date: " + date + "\r\n");
    if (!message.replyTo.address.empty()) {
        lines.push_back("Reply-To: " + formatMailAddress(message.replyTo) + "\r\n");
    }
    lines.push_back("MIME-Version: 1.0\r\n");
    if (message.html.empty()) {
        lines.push_back("Content-type: text/plain; charset=\"" + bodyCharset(message.body) +
                        "\"\r\n");
        lines.push_back("Content-Transfer-Encoding: base64\r\n");
    } else {
        lines.push_back(Text("Content-Type: multipart/alternative; boundary=\"") + kBoundary +
                        "\"\r\n");
    }
    lines.push_back("\r\n");
    return lines;
}

Text bodyLines(const Text& body) {
    return base64Lines(toMailCharset(body).bytes, 76);
}

Text messageBodyLines(const MailMessage& message) {
    if (message.html.empty()) return bodyLines(message.body);
    return partHeader("text/plain", message.body) + bodyLines(message.body) + "\r\n" +
           partHeader("text/html", message.html) + bodyLines(message.html) + "\r\n--" + kBoundary +
           "--\r\n";
}

}  // namespace qelt
