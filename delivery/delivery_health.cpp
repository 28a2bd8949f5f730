#include "delivery/delivery_health.h"

#include "health/shop_health.h"
#include "records/record_columns.h"

namespace qelt {

int CountStock(const RecordList& products, const Text& identifier) {
    return products.CountRows(ProductColumn::Identifier, identifier);
}

void ReportMail(ShopHealth* health, const MailResult& mailed) {
    if (!health) return;
    if (mailed.outcome == MailOutcome::Sent) {
        health->MailWorked();
    } else {
        health->MailFailed(mailed.error);
    }
}

void ReportMailAccounts(MailAccountChoice& choice, ShopHealth& health,
                        std::function<void(const MailAccountInUse&)> also) {
    const auto told = [&health](const MailAccountInUse& inUse) {
        health.MailAccountNow(MailAccountInUseText(inUse), inUse.role == MailAccountRole::Backup);
    };
    told(choice.Now());
    choice.OnChange([told, also = std::move(also)](const MailAccountInUse& inUse) {
        told(inUse);
        if (also) also(inUse);
    });
}

void ReportDelivery(ShopHealth* health, const PaymentRecord& record, const MemoParts& memo,
                    const MailResult& mailed, int stockLeft) {
    if (!health || mailed.outcome == MailOutcome::Refused) return;
    health->StockLeft(memo.identifier, stockLeft);
    if (mailed.outcome == MailOutcome::Sent) {
        health->Sold({memo.identifier, record.tradeNumber, memo.qqNumber, record.amount,
                      toText(currentTime())});
    }
}

}  // namespace qelt
