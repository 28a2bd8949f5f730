#pragma once
// Turning one new payment into a delivery: the memo names a product, the amount must equal its
// price as text, the card key is mailed to the buyer, and the product moves to the sold list.

#include "mail/mail_template.h"
#include "monitor/monitor_host.h"
#include "monitor/record_pattern.h"

namespace qelt {

class MailTemplateHolder;
class ShopHealth;

struct DeliveryContext {
    MonitorHost& host;
    MailSender& mail;
    Text buyerMailSuffix;
    // The seller's mail templates; none: today's texts.
    const MailTemplateHolder* templates = nullptr;
    // Told of each mail's outcome, the stock left and the sale; none: nothing is reported.
    ShopHealth* health = nullptr;
};

// The identifier and the QQ number a buyer wrote into the memo.
struct MemoParts {
    Text identifier;
    Text qqNumber;
};
MemoParts ParseMemo(std::string_view memo, std::string_view separator, std::string_view modeText);

// A QQ number is the buyer's own text and becomes the recipient address: only ASCII digits
// may pass, so it can neither add recipients nor change the address.
bool IsQqNumber(std::string_view qqNumber);

Text DeliveryMailSubject(std::string_view content);
Text DeliveryMailBody(std::string_view content, std::string_view tradeNumber);
// The mail of one sale: from the templates when there are any, else the two texts above.
RenderedMail DeliveryMail(const MailTemplateHolder* templates, const MailFields& fields);

// monitorRow: the identity of the payment's row in the monitor list.
void DeliverRecord(const PaymentRecord& record, RowId monitorRow, DeliveryContext& context);

}  // namespace qelt
