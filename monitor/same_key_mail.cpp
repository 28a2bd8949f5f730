#include "monitor/same_key_mail.h"

#include "delivery/deliver_record.h"
#include "delivery/delivery_health.h"
#include "delivery/mail_lanes.h"
#include "delivery/pending_sales.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"

namespace qelt {

Text QqNumberOfRecipient(std::string_view recipient, std::string_view buyerMailSuffix) {
    return Text(recipient.ends_with(buyerMailSuffix)
                    ? recipient.substr(0, recipient.size() - buyerMailSuffix.size())
                    : recipient);
}

SameKeyMail ReadSameKeyMail(WindowSide& side, int sale, std::string_view tradeNumber,
                            std::string_view buyerMailSuffix) {
    const RecordList& sold = side.SoldList();
    SameKeyMail mail;
    mail.recipient = Text(sold.ReadCell(sale, SoldColumn::Recipient));
    mail.fields = {Text(sold.ReadCell(sale, SoldColumn::Content)),
                   Text(sold.ReadCell(sale, SoldColumn::Identifier)),
                   Text(tradeNumber),
                   QqNumberOfRecipient(mail.recipient, buyerMailSuffix),
                   Text(sold.ReadCell(sale, SoldColumn::Amount)),
                   toText(currentTime()),
                   {}};
    mail.sender = side.MailAccount() + side.MailProvider();
    mail.journaled = side.AppendToJournal(SaleResendEntry(Text(tradeNumber), mail.recipient));
    return mail;
}

std::optional<MailResult> SendSameKeyMail(WorkerContext& context, SameKeyMail& mail, Text& why) {
    if (!mail.journaled.get()) {
        why = GBK("发货记录无法写入磁盘，未发出邮件");
        return std::nullopt;
    }
    const RenderedMail rendered = DeliveryMail(context.templates, mail.fields);
    MailResult mailed;
    const auto send = [&] {
        mailed = context.mail.SendWithHtml(rendered.subject, rendered.body, rendered.html,
                                           mail.recipient, mail.sender);
    };
    if (context.lanes) {
        context.lanes->RunHere(send);
    } else {
        send();
    }
    ReportMail(context.health, mailed);
    return mailed;
}

}  // namespace qelt
