#include "mail/mail_template_settings.h"

#include <algorithm>

#include "settings/setting_escape.h"

namespace qelt {

namespace {

Text numbered(int i, std::string_view part) {
    return "MailTemplate" + toText(i) + Text(part);
}

MailTemplate readTemplate(const SettingLookup& value, const Text& subject, const Text& body,
                          const Text& html, const Text& htmlBody) {
    const MailTemplate defaults = DefaultMailTemplate();
    MailTemplate t;
    t.subject = UnescapeSettingValue(value(subject));
    if (t.subject.empty()) t.subject = defaults.subject;
    t.body = UnescapeSettingValue(value(body));
    if (t.body.empty()) t.body = defaults.body;
    t.html = value(html) == "1";
    t.htmlBody = UnescapeSettingValue(value(htmlBody));
    return t;
}

void writeTemplate(std::vector<std::pair<Text, Text>>& out, const MailTemplate& t,
                   const Text& subject, const Text& body, const Text& html, const Text& htmlBody) {
    out.emplace_back(subject, EscapeSettingValue(t.subject));
    out.emplace_back(body, EscapeSettingValue(t.body));
    out.emplace_back(html, t.html ? "1" : "0");
    out.emplace_back(htmlBody, EscapeSettingValue(t.htmlBody));
}

}  // namespace

MailTemplates MailTemplatesFromSettings(const SettingLookup& value) {
    MailTemplates templates;
    templates.shopName = UnescapeSettingValue(value("ShopName"));
    templates.shop = readTemplate(value, "MailSubjectTemplate", "MailBodyTemplate", "MailHtml",
                                  "MailHtmlTemplate");
    const int count = std::clamp(toInt(value("MailTemplateCount")), 0, 10000);
    for (int i = 1; i <= count; ++i) {
        const Text identifier = UnescapeSettingValue(value(numbered(i, "Identifier")));
        if (identifier.empty()) continue;
        templates.byIdentifier[identifier] =
            readTemplate(value, numbered(i, "Subject"), numbered(i, "Body"), numbered(i, "Html"),
                         numbered(i, "HtmlTemplate"));
    }
    return templates;
}

std::vector<std::pair<Text, Text>> MailTemplateSettingValues(const MailTemplates& templates,
                                                             int previousCount) {
    std::vector<std::pair<Text, Text>> out;
    out.emplace_back("ShopName", EscapeSettingValue(templates.shopName));
    writeTemplate(out, templates.shop, "MailSubjectTemplate", "MailBodyTemplate", "MailHtml",
                  "MailHtmlTemplate");
    int i = 0;
    for (const auto& [identifier, t] : templates.byIdentifier) {
        ++i;
        out.emplace_back(numbered(i, "Identifier"), EscapeSettingValue(identifier));
        writeTemplate(out, t, numbered(i, "Subject"), numbered(i, "Body"), numbered(i, "Html"),
                      numbered(i, "HtmlTemplate"));
    }
    out.emplace_back("MailTemplateCount", toText(i));
    for (int stale = i + 1; stale <= previousCount; ++stale) {
        for (const char* part : {"Identifier", "Subject", "Body", "Html", "HtmlTemplate"})
            out.emplace_back(numbered(stale, part), Text{});
    }
    return out;
}

}  // namespace qelt
