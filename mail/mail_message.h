#pragma once
// One mail as it goes out: RFC 5322 header fields and a text/plain body in Base64 (RFC 2045),
// or, with an HTML body, a multipart/alternative (RFC 2046 5.1.4) of the plain part first and
// the HTML part second, each in Base64 with its own charset.
//
// Nothing needs dot-stuffing (RFC 5321 4.5.2): every header line starts with a field name or,
// when folded, with a space, and Base64 has no ".", so no line of the message begins with a
// dot, nor does a part's boundary line ("--" and the boundary). Header values cannot break their
// line either: subject and names pass through cleanHeaderText, and an address with a control
// character never gets here.

#include <vector>

#include "mail/mail_address.h"
#include "text/text.h"

namespace qelt {

struct MailMessage {
    MailAddress sender;
    MailAddress replyTo;
    std::vector<MailAddress> to;
    std::vector<MailAddress> copy;
    std::vector<MailAddress> blindCopy;  // envelope only, never written into the header
    Text subject;
    Text body;
    Text html;  // empty: the plain body alone
};

// "address" or "name <address>", the name encoded like the subject.
Text formatMailAddress(const MailAddress& address);

// "us-ascii" when every byte of the body is below 128, else "gb2312", or "gb18030" for a body
// beyond GB2312 (mail_charset.h).
Text bodyCharset(const Text& body);

// The header fields in sending order, each ended by CR LF, the last one the empty line that
// ends the header.
std::vector<Text> headerLines(const MailMessage& message, const Text& date);

// The body in its charset, in Base64 lines of 76 characters, each ended by CR LF.
Text bodyLines(const Text& body);

// What follows the header: the body's lines, or the parts with their boundaries.
Text messageBodyLines(const MailMessage& message);

}  // namespace qelt
