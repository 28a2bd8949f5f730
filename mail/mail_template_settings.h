#pragma once
// The mail templates as lines of qelt.ini (values escaped, see setting_escape.h):
//   ShopName, MailSubjectTemplate, MailBodyTemplate, MailHtml (1 or 0), MailHtmlTemplate,
//   MailTemplateCount, and for each product's own template i from 1 to the count
//   MailTemplate<i>Identifier, MailTemplate<i>Subject, MailTemplate<i>Body, MailTemplate<i>Html
//   and MailTemplate<i>HtmlTemplate.
// An empty or missing subject or body is today's default one.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/mail_template.h"

namespace qelt {

using SettingLookup = std::function<Text(std::string_view name)>;

MailTemplates MailTemplatesFromSettings(const SettingLookup& value);

// The name and value pairs for SaveSettingsValues. Numbered entries from a longer list saved
// before (previousCount) are emptied, so that the file holds no stale template.
std::vector<std::pair<Text, Text>> MailTemplateSettingValues(const MailTemplates& templates,
                                                             int previousCount = 0);

}  // namespace qelt
