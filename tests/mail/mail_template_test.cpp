#include "mail/mail_template.h"

#include <gtest/gtest.h>

#include "mail/mail_template_settings.h"
#include "platform/base/codepage.h"

namespace qelt {
namespace {

Text g(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

MailFields sample() {
    return {"KEY-<1>&\"2\"",       g("1ycs"), "2015022300001000990012345678", "135792468", "10.00",
            "2015-02-23 09:05:00", g("小店")};
}

TEST(MailTemplate, FillsEachFieldAndKeepsWhatIsNoField) {
    struct Case {
        const char* templateText;  // UTF-8
        const char* rendered;
        const char* marked;  // unknown names between "[?" and "?]"
    };
    const Case cases[] = {
        {"{卡密}", "KEY-<1>&\"2\"", "KEY-<1>&\"2\""},
        {"{识别符}|{QQ}", "1ycs|135792468", "1ycs|135792468"},
        {"交易号{交易号}", "交易号2015022300001000990012345678",
         "交易号2015022300001000990012345678"},
        {"{金额}元 {时间} {店名}", "10.00元 2015-02-23 09:05:00 小店",
         "10.00元 2015-02-23 09:05:00 小店"},
        {"{卡号}{qq}{ 卡密}", "{卡号}{qq}{ 卡密}", "[?{卡号}?][?{qq}?][?{ 卡密}?]"},
        {"{{卡密}} {卡密", "{KEY-<1>&\"2\"} {卡密", "{KEY-<1>&\"2\"} {卡密"},
        // 亇 and 亄 end in the bytes of "}" and "{": they open and close no field.
        {"亄卡密亇 {亇}", "亄卡密亇 {亇}", "亄卡密亇 [?{亇}?]"},
        {"no fields at all", "no fields at all", "no fields at all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenderMailText(g(c.templateText), sample()), g(c.rendered)) << c.templateText;
        EXPECT_EQ(RenderMailText(g(c.templateText), sample(), "[?", "?]"), g(c.marked))
            << c.templateText;
    }
    EXPECT_EQ(UnknownMailFields(g("{卡号} {卡密} {卡号} {QQ号} 亄x亇")),
              (std::vector<Text>{g("{卡号}"), g("{QQ号}")}));
    EXPECT_TRUE(HasKeyField(g("a {卡密} b")));
    EXPECT_FALSE(HasKeyField(g("卡密 {卡 密} {{卡密")));
}

TEST(MailTemplate, AValueIsPutInOnceAndNeverReadAsAField) {
    MailFields fields = sample();
    fields.key = g("{交易号}{店名}");
    EXPECT_EQ(RenderMailText(g("[{卡密}]"), fields), g("[{交易号}{店名}]"));
}

TEST(MailTemplate, TheHtmlBodyEscapesEveryValueButKeepsTheSellersMarkup) {
    MailTemplate t;
    t.subject = g("{卡密}");
    t.body = g("卡密:{卡密}\n谢谢");
    t.html = true;
    t.htmlBody = g("<p style=\"color:red\">{卡密}</p><a href=\"x?q={QQ}\">{店名}</a>");
    MailFields fields = sample();
    fields.qqNumber = "\"><script>alert(1)</script>";
    const RenderedMail mail = RenderMail(t, fields);
    EXPECT_EQ(mail.body, g("卡密:KEY-<1>&\"2\"\r\n谢谢"));
    EXPECT_EQ(mail.html, g("<p style=\"color:red\">KEY-&lt;1&gt;&amp;&quot;2&quot;</p>"
                           "<a href=\"x?q=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"
                           "小店</a>"));

    t.htmlBody.clear();
    const Text look = RenderMail(t, fields).html;
    EXPECT_NE(look.find(g("卡密:KEY-&lt;1&gt;&amp;&quot;2&quot;<br>\r\n谢谢")), Text::npos) << look;
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link"})
        EXPECT_EQ(look.find(outside), Text::npos) << outside;

    t.html = false;
    EXPECT_EQ(RenderMail(t, fields).html, "");
}

TEST(MailTemplate, TheProductsOwnTemplateComesBeforeTheShops) {
    MailTemplates templates;
    templates.shop = DefaultMailTemplate();
    templates.byIdentifier[g("1ycs")].body = "own";
    EXPECT_EQ(templates.For(g("1ycs")).body, "own");
    EXPECT_EQ(templates.For(g("2ycs")).body, DefaultMailTemplate().body);
    EXPECT_EQ(templates.For("").body, DefaultMailTemplate().body);
}

TEST(MailTemplateSettings, WhatIsSavedIsWhatIsReadAndANameNeverSetIsTodaysTemplate) {
    MailTemplates templates;
    templates.shopName = g(" 小店 ");
    templates.shop = {g("  {店名}: {卡密}"), g("第一行\r\n\\n 第二行 \n"), true, ""};
    templates.byIdentifier[g("1ycs|=x")] = {"s", "b {卡密}", false, "<b>{卡密}</b>"};
    templates.byIdentifier["z"] = {"s2", "b2", true, "<i>{QQ}</i>"};
    std::map<Text, Text> file;
    for (const auto& [name, value] : MailTemplateSettingValues(templates)) {
        ASSERT_EQ(value.find('\n'), Text::npos) << name;
        file[name] = value;
    }
    const auto lookup = [&file](std::string_view name) {
        const auto it = file.find(Text(name));
        return it == file.end() ? Text{} : it->second;
    };
    const MailTemplates read = MailTemplatesFromSettings(lookup);
    EXPECT_EQ(read.shopName, templates.shopName);
    EXPECT_EQ(read.shop.subject, templates.shop.subject);
    EXPECT_EQ(read.shop.body, templates.shop.body);
    EXPECT_TRUE(read.shop.html);
    ASSERT_EQ(read.byIdentifier.size(), 2u);
    EXPECT_EQ(read.byIdentifier.at(g("1ycs|=x")).htmlBody, "<b>{卡密}</b>");
    EXPECT_FALSE(read.byIdentifier.at(g("1ycs|=x")).html);
    EXPECT_EQ(read.byIdentifier.at("z").body, "b2");

    // One product's template fewer: its numbered lines are emptied, not left behind.
    templates.byIdentifier.erase("z");
    for (const auto& [name, value] : MailTemplateSettingValues(templates, 2))
        file[name] = value;
    EXPECT_EQ(file["MailTemplate2Identifier"], "");
    EXPECT_EQ(MailTemplatesFromSettings(lookup).byIdentifier.size(), 1u);

    const MailTemplates none = MailTemplatesFromSettings([](std::string_view) { return Text{}; });
    EXPECT_EQ(none.shop.subject, DefaultMailTemplate().subject);
    EXPECT_EQ(none.shop.body, DefaultMailTemplate().body);
    EXPECT_FALSE(none.shop.html);
    EXPECT_TRUE(none.byIdentifier.empty());
}

}  // namespace
}  // namespace qelt
