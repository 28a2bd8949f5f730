#pragma once
// What a delivery tells the shop's health (health/shop_health.h): whether the mail went
// through, the stock left of the product, and the sale for the seller's notice.

#include <functional>
#include "delivery/memo_parts.h"

#include "mail/mail_failover.h"
#include "mail/mail_result.h"
#include "page/record_pattern.h"
#include "records/record_list.h"

namespace qelt {
class ShopHealth;
}

namespace qelt {

// The keys of identifier in stock, whatever their price.
int CountStock(const RecordList& products, const Text& identifier);

// After a delivery mail: a failure with its reason, or a success that clears one.
void ReportMail(ShopHealth* health, const MailResult& mailed);

// After a delivery mail that took the key out of stock for good (sent, or perhaps sent):
// stockLeft keys of the identifier remain; a sent one is a sale.
void ReportDelivery(ShopHealth* health, const PaymentRecord& record, const MemoParts& memo,
                    const MailResult& mailed, int stockLeft);

// From now on the health's report names the mail account the mails go through
// (HealthReport::mailAccount), and `also` (when given) hears of each change, on the mail's
// thread. The health outlives the choice's mails.
void ReportMailAccounts(MailAccountChoice& choice, ShopHealth& health,
                        std::function<void(const MailAccountInUse&)> also = {});

}  // namespace qelt
