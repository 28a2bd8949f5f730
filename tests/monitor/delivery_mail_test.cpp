// The delivery mail made from the seller's templates, as the worker hands it to the sender.
#include <gtest/gtest.h>

#include "mail/mail_template_holder.h"
#include "delivery/deliver_record.h"
#include "platform/base/codepage.h"
#include "tests/monitor/list_host.h"

namespace qelt {
namespace {

struct SentMail {
    Text subject, body, html, recipient;
};

class RecordingMail : public MailSender {
  public:
    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text&) override {
        sent.push_back({subject, body, {}, recipient});
        return {};
    }
    MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                            const Text& recipient, const Text&) override {
        sent.push_back({subject, body, html, recipient});
        return {};
    }
    std::vector<SentMail> sent;
};

TEST(DeliveryMail, TodaysTemplateGivesExactlyTodaysTexts) {
    const MailTemplateHolder holder(MailTemplates{DefaultMailTemplate(), {}, {}});
    for (const char* content : {"", "ABCD-1234", "一号卡密", "{交易号}", "喆\r\n{卡密}"}) {
        const MailFields fields{
            platform::utf8ToGbk(content), "1fcs", "T100", "135792468", "0.01", "t", "s"};
        const RenderedMail mail = DeliveryMail(&holder, fields);
        EXPECT_EQ(mail.subject, DeliveryMailSubject(fields.key)) << content;
        EXPECT_EQ(mail.body, DeliveryMailBody(fields.key, "T100")) << content;
        EXPECT_EQ(mail.html, "");
        const RenderedMail without = DeliveryMail(nullptr, fields);
        EXPECT_EQ(without.subject, mail.subject);
        EXPECT_EQ(without.body, mail.body);
    }
}

TEST(DeliveryMail, ASaleIsMailedWithItsProductsTemplateAndEveryField) {
    test::ListHost host;
    host.addProduct("1fcs", GBK("一号卡密"), "0.01");
    host.addProduct("2fcs", GBK("二号卡密"), "0.02");
    MailTemplates templates{{GBK("{店名}:{卡密}"), GBK("{卡密}"), false, {}}, {}, GBK("小店")};
    templates.byIdentifier["2fcs"] = {
        GBK("[{识别符}] {金额}元"), GBK("{卡密}|{交易号}|{QQ}|{时间}|{店名}"), true, "<b>{QQ}</b>"};
    MailTemplateHolder holder(templates);
    RecordingMail mail;
    DeliveryContext context{host, mail, "@qq.com", &holder};
    const auto deliver = [&](const char* trade, const char* memo, const char* amount) {
        const int row = host.monitor.AddRow();
        host.monitor.WriteCell(row, MonitorColumn::TradeNumber, trade);
        DeliverRecord({trade, "2026.12.20 10:00", platform::utf8ToGbk(memo), amount},
                      host.monitor.IdOf(row), context);
    };
    deliver("T1", "转账-1fcs|111", "0.01");
    // {时间} is the delivery's time as the sold list writes it, taken while it runs.
    const Text before = toText(currentTime());
    deliver("T2", "转账-2fcs|222", "0.02");
    const Text after = toText(currentTime());
    ASSERT_EQ(mail.sent.size(), 2u);
    EXPECT_EQ(mail.sent[0].subject, GBK("小店:一号卡密"));
    EXPECT_EQ(mail.sent[0].html, "");
    EXPECT_EQ(mail.sent[1].subject, GBK("[2fcs] 0.02元"));
    const Text& body = mail.sent[1].body;
    const Text start = GBK("二号卡密|T2|222|");
    ASSERT_EQ(body.rfind(start, 0), 0u);
    const Text time = body.substr(start.size(), before.size());
    EXPECT_TRUE(time == before || time == after) << time;
    EXPECT_EQ(body.substr(start.size() + time.size()), GBK("|小店"));
    EXPECT_EQ(mail.sent[1].html, "<b>222</b>");
    EXPECT_EQ(mail.sent[1].recipient, "222@qq.com");

    // The seller saves a new shop template while monitoring: the next mail has it.
    templates.shop.subject = "new";
    holder.Set(templates);
    host.addProduct("1fcs", GBK("三号卡密"), "0.01");
    const int row = host.monitor.AddRow();
    DeliverRecord({"T3", "2026.12.20 10:01", GBK("转账-1fcs|333"), "0.01"}, host.monitor.IdOf(row),
                  context);
    ASSERT_EQ(mail.sent.size(), 3u);
    EXPECT_EQ(mail.sent[2].subject, "new");
}

}  // namespace
}  // namespace qelt
