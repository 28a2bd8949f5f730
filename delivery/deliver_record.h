#pragma once
// Turning one new payment into a delivery: the memo names a product, the amount must equal its
// price as text, the card key is mailed to the buyer, and the product moves to the sold list.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "delivery/memo_parts.h"
#include "delivery/monitor_host.h"
#include "mail/mail_template.h"
#include "page/record_pattern.h"

namespace qelt {

class MailLanes;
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
    // Inside a step, as a worker starts: a key kept again for each refused mail whose tries go
    // on, in the order the list holds them (the order paid), the first of its identifier at its
    // amount not kept for an earlier one. The keys themselves are not written down: after a
    // restart a buyer may get another key of the same product, never a later buyer's turn.
    void Rebuild(const RecordList& products, const RecordList& unserved);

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
    // The worker's, read and changed inside steps only: the sales whose mail is under way
    // (from the first step to the outcome's). None: one at a time.
    int* salesUnderWay = nullptr;
    // The worker's mail lanes (delivery/mail_lanes.h): a mail sent at once goes on a free one.
    // None: on the caller's thread.
    MailLanes* lanes = nullptr;
};

// Inside a step: what a write of the lists that holds a sale's outcome does with the journal.
// Emptied once the files hold it, unless another sale is under way: that one's entry was
// asked for before the write, and its mail may be going out; the outcome of the last sale
// under way empties the journal of all of them.
AfterSave JournalAfterOutcome(const int* salesUnderWay);

// A QQ number is the buyer's own text and becomes the recipient address: only ASCII digits
// may pass, so it can neither add recipients nor change the address.
bool IsQqNumber(std::string_view qqNumber);

Text DeliveryMailSubject(std::string_view content);
Text DeliveryMailBody(std::string_view content, std::string_view tradeNumber);
// The mail of one sale: from the templates when there are any, else the two texts above.
RenderedMail DeliveryMail(const MailTemplateHolder* templates, const MailFields& fields);

// How a delivery ended. Every end but Sent and MailedBefore leaves the payment an open row in
// the unserved list (unserved/unserved_rows.h) with its reason.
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

// One delivery in its parts, for a caller that puts work of its own into the same steps on the
// window's thread (the worker: its check and monitor row before, its prune after): each step
// waits for that thread, which serves the seller between two. Made inside a step: the payment
// judged and, when a mail is to go out, the journal's entry asked for, the key out of stock,
// the sold row and the being-sent status. Then Send off the window's thread, Finish inside the
// next step, Report after it.
class PaymentDelivery {
  public:
    // monitorRow: the identity of the payment's row in the monitor list (kNoRow: the row of
    // the trade, when it is still there).
    PaymentDelivery(WindowSide& side, const PaymentRecord& record, RowId monitorRow,
                    DeliveryContext& context,
                    const std::optional<DeliveryRetry>& retry = std::nullopt);
    PaymentDelivery(const PaymentDelivery&) = delete;
    PaymentDelivery& operator=(const PaymentDelivery&) = delete;

    // The delivery ended in its first step, with no mail to send: Send, Finish and Report
    // have nothing left to do.
    bool Ended() const { return !started_; }
    // Off the window's thread: the journal's entry waited for, the trade claimed in the
    // ledger's file, the mail sent.
    void Send();
    // Inside the step after Send: the outcome in the lists, their files asked for.
    void Finish(WindowSide& side);
    // After that step, off the window's thread: the sale told to the health; how it ended.
    DeliveryEnd Report();

  private:
    void giveBack(WindowSide& side);
    void settle(WindowSide& side);

    DeliveryContext& context_;
    PaymentRecord record_;
    RowId monitorRow_;
    std::int64_t startTime_;
    MemoParts memo_;
    Text sender_;
    RowId productRow_ = kNoRow;
    std::vector<Text> product_;  // the product row's cells, while it is out of stock
    RowId saleRow_ = kNoRow;
    Text beingSent_;  // the sold row's status while the mail is under way
    std::future<bool> journaled_;
    AfterSave journalAfter_ = AfterSave::ClearJournal;
    bool started_ = false;
    bool durable_ = false;
    LedgerClaim claim_ = LedgerClaim::Claimed;
    MailResult mailed_;
    std::int64_t mailTime_ = 0;
    int stockLeft_ = 0;
    DeliveryEnd end_ = DeliveryEnd::MailedBefore;
};

// The rest of a delivery its first step began, on a free lane of the worker's (the caller
// saw one free): the mail there, its outcome in a step of the lane's, with alsoInStep as that
// step's last part, then the report.
void FinishOnLane(std::shared_ptr<PaymentDelivery> run, MailLanes& lanes, MonitorHost& host,
                  std::function<void(WindowSide&)> alsoInStep = {});

// A PaymentDelivery whose two steps hold nothing else. monitorRow as PaymentDelivery's.
DeliveryEnd DeliverRecord(const PaymentRecord& record, RowId monitorRow, DeliveryContext& context,
                          const std::optional<DeliveryRetry>& retry = std::nullopt);

}  // namespace qelt
