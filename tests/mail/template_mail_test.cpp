// Mails made from the seller's templates, as a mail program reads them: sent over a real
// SMTP server (aiosmtpd) and parsed by Python's email package with its default policy.
#include <gtest/gtest.h>

#include "mail/mail_template.h"
#include "mail/smtp_session.h"
#include "platform/base/codepage.h"
#include "tests/mail/smtp_peer.h"

namespace qelt {
namespace {

Text g(const std::string& utf8) {
    return platform::utf8ToGbk(utf8);
}

class TemplateMail : public testing::Test {
  protected:
    TemplateMail() : server("tests/mail/smtp_server.py", {"--auth-in-clear"}) {
        EXPECT_TRUE(SmtpConnect(session, "127.0.0.1", server.port(), "seller@example.com",
                                "pa55word", std::nullopt, {MailSecurity::None, {}}));
    }

    test::ReceivedMail send(const MailTemplate& t, const MailFields& fields) {
        const RenderedMail mail = RenderMail(t, fields);
        const MailResult result = SmtpSendTo(session, mail.subject, mail.body, "135792468@qq.com",
                                             "seller@example.com", mail.html);
        EXPECT_EQ(result.error, "");
        const test::PeerReport report = test::collectReport(server);
        EXPECT_EQ(report.mails.size(), 1u);
        return report.mails.empty() ? test::ReceivedMail{} : report.mails[0];
    }

    test::PythonServer server;
    SmtpSession session;
};

MailFields sample() {
    return {g("卡密ABCD-喆镕-1234"),
            g("一元测试"),
            "2015022300001000990012345678",
            "135792468",
            "10.00",
            "2015-02-23 09:05:00",
            g("王·小明的店")};
}

TEST_F(TemplateMail, EachFieldReachesTheReaderInSubjectAndBody) {
    const MailFields fields = sample();
    const std::pair<const char*, std::string> expected[] = {
        {"{卡密}", "卡密ABCD-喆镕-1234"},
        {"{识别符}", "一元测试"},
        {"{交易号}", "2015022300001000990012345678"},
        {"{QQ}", "135792468"},
        {"{金额}", "10.00"},
        {"{时间}", "2015-02-23 09:05:00"},
        {"{店名}", "王·小明的店"},
    };
    for (const auto& [field, value] : expected) {
        MailTemplate t;
        t.subject = g(std::string("主题：") + field + "！");
        t.body = g(std::string("第一行 ") + field + "\n第二行【" + field + "】");
        const test::ReceivedMail mail = send(t, fields);
        EXPECT_EQ(mail.at("subject"), "主题：" + value + "！") << field;
        EXPECT_EQ(mail.at("body"), "第一行 " + value + "\r\n第二行【" + value + "】") << field;
        EXPECT_EQ(mail.at("content_type"), "text/plain") << field;
    }
}

TEST_F(TemplateMail, TodaysTemplateGivesTodaysMail) {
    const test::ReceivedMail mail = send(DefaultMailTemplate(), sample());
    EXPECT_EQ(mail.at("subject"), "您购买的商品是[卡密ABCD-喆镕-1234]");
    EXPECT_EQ(mail.at("body"),
              "您所购买的商品内容为\r\n\r\n【卡密ABCD-喆镕-1234】 您的支付宝交易号是"
              "【2015022300001000990012345678】\r\n\r\n感谢您的购买!");
}

TEST_F(TemplateMail, AnHtmlBodyComesAsTheSecondPartOfAnAlternativeAfterThePlainOne) {
    MailTemplate t = DefaultMailTemplate();
    // The parts' boundary in the seller's texts must not end a part.
    t.body = g("卡密：{卡密}\n--=_qelt-alternative-part--\n");
    t.html = true;
    MailFields fields = sample();
    fields.key = g("<b>卡密</b>&");
    for (const char* html : {"", "<p>您好，{店名}</p><p>{卡密}</p>\n--=_qelt-alternative-part\n"}) {
        t.htmlBody = g(html);
        const test::ReceivedMail mail = send(t, fields);
        EXPECT_EQ(mail.at("content_type"), "multipart/alternative");
        EXPECT_EQ(mail.at("parts"), "text/plain,text/html");
        EXPECT_EQ(mail.at("body"), "卡密：<b>卡密</b>&\r\n--=_qelt-alternative-part--\r\n");
        EXPECT_EQ(mail.at("charset"), "gb2312");
        // The shop's name holds "·", which only the seller's own markup shows.
        EXPECT_EQ(mail.at("html_charset"), *html ? "gb18030" : "gb2312");
        if (*html) {
            EXPECT_EQ(mail.at("html"),
                      "<p>您好，王·小明的店</p><p>&lt;b&gt;卡密&lt;/b&gt;&amp;</p>\r\n"
                      "--=_qelt-alternative-part\r\n");
        } else {
            EXPECT_NE(mail.at("html").find("卡密：&lt;b&gt;卡密&lt;/b&gt;&amp;<br>"),
                      std::string::npos)
                << mail.at("html");
        }
    }
}

TEST_F(TemplateMail, NeitherATemplateNorAFieldCanAddAHeader) {
    const std::string plainHeaders =
        "From,To,Subject,Date,Reply-To,MIME-Version,Content-type,Content-Transfer-Encoding";
    struct Case {
        const char* subject;
        const char* key;
    };
    const Case cases[] = {
        {"Key\r\nBcc: victim@x.test\r\nX-Evil: 1", "K"},
        {"卡密\nBcc: victim@x.test\n\n正文", "K"},
        {"{卡密}", "K\r\nBcc: victim@x.test\r\n\r\nbody"},
        {"您购买的商品是[{卡密}]", "卡密\rX-Evil: 1\n"},
    };
    for (const Case& c : cases) {
        MailTemplate t;
        t.subject = g(c.subject);
        t.body = "body";
        MailFields fields = sample();
        fields.key = g(c.key);
        const test::ReceivedMail mail = send(t, fields);
        EXPECT_EQ(mail.at("header_names"), plainHeaders) << c.subject;
        EXPECT_EQ(mail.at("rcpt_tos"), "135792468@qq.com") << c.subject;
        EXPECT_EQ(mail.at("subject").find('\n'), std::string::npos) << c.subject;
        EXPECT_EQ(mail.at("body"), "body") << c.subject;
    }
}

}  // namespace
}  // namespace qelt
