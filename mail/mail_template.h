#pragma once
// The delivery mail as the seller words it: a subject, a plain body and, if the seller wants
// one, an HTML body, each a text with fields in braces that a sale fills in. Texts are GBK.
//
// Field values come from the buyer (the QQ number) or from the stock (the card key) and are
// put in as they are, in one pass: a value holding "{卡密}" is never read as a field. In the
// HTML body they are escaped, so a key such as "<script>" stays text; the template itself is
// the seller's own markup.

#include <map>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

struct MailFields {
    Text key;          // {卡密}
    Text identifier;   // {识别符}
    Text tradeNumber;  // {交易号}
    Text qqNumber;     // {QQ}
    Text amount;       // {金额}, as paid
    Text time;         // {时间}, as the sold list shows it
    Text shopName;     // {店名}
};

struct MailTemplate {
    Text subject;
    Text body;
    bool html = false;  // also send an HTML body
    Text htmlBody;      // the seller's markup; empty: the plain body in the default look
};

// The shop's template and the products' own ones, by identifier.
struct MailTemplates {
    MailTemplate shop;
    std::map<Text, MailTemplate> byIdentifier;
    Text shopName;

    // The product's own template, else the shop's.
    const MailTemplate& For(std::string_view identifier) const;
};

struct RenderedMail {
    Text subject;
    Text body;  // lines ended by CR LF
    Text html;  // empty: no HTML part
};

// Today's texts: a seller who never changes them sends what the program always sent.
MailTemplate DefaultMailTemplate();

// The field names in the order the window lists them, each with its braces.
const std::vector<Text>& MailFieldNames();

// The names in braces that are no field, each once, in order of appearance, with braces.
std::vector<Text> UnknownMailFields(std::string_view templateText);
bool HasKeyField(std::string_view templateText);

// Fields filled in; anything else in braces is kept as written. Kept unknown names are
// wrapped in markLeft/markRight (the preview marks them), none by default.
Text RenderMailText(std::string_view templateText, const MailFields& fields,
                    std::string_view markLeft = {}, std::string_view markRight = {});

// & < > " ' as character references; GBK's second bytes are never any of them.
Text EscapeHtml(std::string_view gbk);

// The plain body as a plain-looking HTML page: no scripts, no outside resources.
Text DefaultHtmlBody(std::string_view plainBody);

RenderedMail RenderMail(const MailTemplate& mailTemplate, const MailFields& fields);

}  // namespace qelt
