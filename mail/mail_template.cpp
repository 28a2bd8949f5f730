#include "mail/mail_template.h"

#include <algorithm>

#include "platform/base/codepage.h"

namespace qelt {

namespace {

const Text* fieldValue(std::string_view name, const MailFields& fields) {
    const std::vector<Text>& names = MailFieldNames();
    const Text* values[] = {&fields.key,      &fields.identifier, &fields.tradeNumber,
                            &fields.qqNumber, &fields.amount,     &fields.time,
                            &fields.shopName};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return values[i];
    }
    return nullptr;
}

// GBK: the second byte of a character may be a brace ('{' and '}' are trail bytes).
std::size_t characterLength(std::string_view text, std::size_t i) {
    return platform::gbkCharacterLength(text, i);
}

// Each "{...}" of the text, with no brace inside, in order; the visitor gets its offset and
// length, braces included.
template <typename Visit>
void forEachBraced(std::string_view text, Visit visit) {
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += characterLength(text, i)) {
        if (text[i] == '{') {
            open = i;
        } else if (text[i] == '}' && open != std::string_view::npos) {
            visit(open, i + 1 - open);
            open = std::string_view::npos;
        }
    }
}

// Bare LF and bare CR become CR LF: the mail's lines end so on every reader.
Text withCrLf(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

MailFields htmlEscaped(const MailFields& f) {
    return {EscapeHtml(f.key),      EscapeHtml(f.identifier), EscapeHtml(f.tradeNumber),
            EscapeHtml(f.qqNumber), EscapeHtml(f.amount),     EscapeHtml(f.time),
            EscapeHtml(f.shopName)};
}

}  // namespace

const MailTemplate& MailTemplates::For(std::string_view identifier) const {
    const auto own = byIdentifier.find(Text(identifier));
    return own == byIdentifier.end() ? shop : own->second;
}

MailTemplate DefaultMailTemplate() {
    MailTemplate t;
    t.subject = GBK("您购买的商品是[{卡密}]");
    t.body =
        GBK("您所购买的商品内容为\r\n\r\n【{卡密}】 "
            "您的支付宝交易号是【{交易号}】\r\n\r\n感谢您的购买!");
    return t;
}

const std::vector<Text>& MailFieldNames() {
    static const std::vector<Text> names = {GBK("{卡密}"), GBK("{识别符}"), GBK("{交易号}"), "{QQ}",
                                            GBK("{金额}"), GBK("{时间}"),   GBK("{店名}")};
    return names;
}

std::vector<Text> UnknownMailFields(std::string_view templateText) {
    std::vector<Text> unknown;
    const MailFields none;
    forEachBraced(templateText, [&](std::size_t at, std::size_t length) {
        const Text name(templateText.substr(at, length));
        if (!fieldValue(name, none) &&
            std::find(unknown.begin(), unknown.end(), name) == unknown.end()) {
            unknown.push_back(name);
        }
    });
    return unknown;
}

bool HasKeyField(std::string_view templateText) {
    bool found = false;
    forEachBraced(templateText, [&](std::size_t at, std::size_t length) {
        if (templateText.substr(at, length) == MailFieldNames().front()) found = true;
    });
    return found;
}

Text RenderMailText(std::string_view templateText, const MailFields& fields,
                    std::string_view markLeft, std::string_view markRight) {
    Text out;
    std::size_t copied = 0;
    forEachBraced(templateText, [&](std::size_t at, std::size_t length) {
        out += templateText.substr(copied, at - copied);
        const std::string_view name = templateText.substr(at, length);
        if (const Text* value = fieldValue(name, fields)) {
            out += *value;
        } else {
            out += markLeft;
            out += name;
            out += markRight;
        }
        copied = at + length;
    });
    out += templateText.substr(copied);
    return out;
}

Text EscapeHtml(std::string_view gbk) {
    Text out;
    out.reserve(gbk.size());
    for (char c : gbk) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Text DefaultHtmlBody(std::string_view plainBody) {
    Text lines;
    const Text escaped = EscapeHtml(withCrLf(plainBody));
    std::size_t from = 0;
    for (std::size_t end; (end = escaped.find("\r\n", from)) != Text::npos; from = end + 2)
        lines += escaped.substr(from, end - from) + "<br>\r\n";
    lines += escaped.substr(from);
    return "<!DOCTYPE html>\r\n<html><body style=\"margin:0;padding:16px;background:#f4f4f4\">"
           "\r\n<div style=\"max-width:600px;margin:0 auto;padding:16px 20px;background:#fff;"
           "border:1px solid #ddd;border-radius:6px;font-family:sans-serif;font-size:14px;"
           "line-height:1.6;color:#222;word-break:break-all\">\r\n" +
           lines + "\r\n</div></body></html>\r\n";
}

RenderedMail RenderMail(const MailTemplate& mailTemplate, const MailFields& fields) {
    RenderedMail mail;
    mail.subject = RenderMailText(mailTemplate.subject, fields);
    mail.body = withCrLf(RenderMailText(mailTemplate.body, fields));
    if (mailTemplate.html) {
        mail.html = mailTemplate.htmlBody.empty()
                        ? DefaultHtmlBody(mail.body)
                        : withCrLf(RenderMailText(mailTemplate.htmlBody, htmlEscaped(fields)));
    }
    return mail;
}

}  // namespace qelt
