#pragma once
// Turning one new payment into a delivery: the memo names a product, the amount must equal its
// price as text, the card key is mailed to the buyer, and the product moves to the sold list.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "mail/mail_template.h"
#include "delivery/monitor_host.h"
#include "page/record_pattern.h"

namespace qelt {

class MailTemplateHolder;
class ShopHealth;

// The keys of refused mails, each kept for its buyer while the mail's automatic tries go on:
// first paid, first served. A key counts as kept only while its trade's 待处理 row is open as
// failed with a try to come, so the seller's settling, a mail sent or the tries' end give it
// back to the stock without a word here. Kept for the worker's run; a restart gives the keys
// back, and the tries then take the first in stock as a first delivery does.
class KeyReservations {
  public:
    void Keep(std::string_view tradeNumber, RowId product) { kept_[Text(tradeNumber)] = product; }
    // Inside a step: the product row kept for the trade (-1: none), and whether a row is kept
    // for another trade.
    int KeptFor(const RecordList& products, const RecordList& unserved,
                std::string_view tradeNumber);
    bool KeptForAnother(const RecordList& unserved, RowId product, std::string_view tradeNumber);

  private:
    void dropEnded(const RecordList& unserved);
    std::unordered_map<Text, RowId> kept_;
};

struct DeliveryContext {
    MonitorHost& host;
    MailSender& mail;
    Text buyerMailSuffix;
    // The seller's mail templates; none: today's texts.
    const MailTemplateHolder* templates = nullptr;
    // Told of each mail's outcome, the stock left and the sale; none: nothing is reported.
    ShopHealth* health = nullptr;
    // Now, in seconds since 1970-01-01 UTC, for the unserved list's times; empty: the system's.
    std::function<std::int64_t()> clock{};
    // The worker's; none: a refused mail's key goes back to the stock at once.
    KeyReservations* reservations = nullptr;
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

// How a delivery ended. Every end but Sent and MailedBefore leaves the payment an open row in
// the unserved list (monitor/unserved_rows.h) with its reason.
enum class DeliveryEnd {
    Sent,
    MailedBefore,  // the ledger has a mail of the trade: no other one, whatever the lists say
    Handled,       // the seller settled the payment by hand (the ledger says so): left alone
    NotMatched,    // no product, no stock, another amount, a memo that cannot be read
    NoStock,       // the identifier is known and no row of it is left
    Refused,       // no mail went out (refused, or never tried): tried again by itself
    Unknown,       // the mail may have gone out: the seller decides
};

// A delivery of a payment that is in the unserved list already: tried again (a refused mail,
// a restock, the seller's request), with the parts its row holds: the memo's, or the seller's
// corrections of them.
struct DeliveryRetry {
    MemoParts parts;
};

// monitorRow: the identity of the payment's row in the monitor list (kNoRow: the row of the
// trade, when it is still there).
DeliveryEnd DeliverRecord(const PaymentRecord& record, RowId monitorRow, DeliveryContext& context,
                          const std::optional<DeliveryRetry>& retry = std::nullopt);

}  // namespace qelt
