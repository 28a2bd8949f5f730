#include "delivery/pending_sales.h"

#include "platform/base/codepage.h"

namespace qelt {

namespace {

constexpr std::string_view kStart = "sale";
constexpr std::string_view kSent = "sent";
constexpr std::string_view kFailed = "failed";
constexpr std::string_view kResend = "resend";
constexpr std::string_view kHandled = "handled";
// The fields of a journal entry: its kind and trade number first, then the kind's own.
enum EntryField : std::size_t { kKindField, kTradeField };
enum StartField : std::size_t {
    kIdentifierField = kTradeField + 1,
    kContentField,
    kPriceField,
    kRecipientField,
    kAmountField,
    kStatusField,
    kCopiesField,
    kFirstStartFields,  // the fields of the entries written before the ones below were added
    kTimeField = kFirstStartFields,
    kMemoField,
    kStartFields
};
enum SentField : std::size_t { kSentStatusField = kTradeField + 1, kSentFields };
// A failed sale whose key stays out of the stock has one field more.
enum FailedField : std::size_t { kKeptOutField = kTradeField + 1 };
constexpr std::string_view kKeptOut = "kept out";

enum class Outcome { Unknown, Sent, Failed, FailedKeptOut };

SaleStart saleOf(const JournalEntry& entry) {
    const bool paymentKept = entry.size() >= kStartFields;
    return {entry[kTradeField],
            entry[kIdentifierField],
            entry[kContentField],
            entry[kPriceField],
            entry[kRecipientField],
            entry[kAmountField],
            entry[kStatusField],
            std::max(toInt(entry[kCopiesField]), 1),
            paymentKept ? entry[kTimeField] : Text(),
            paymentKept ? entry[kMemoField] : Text()};
}

bool isSaleStart(const JournalEntry& entry) {
    return (entry.size() == kStartFields || entry.size() == kFirstStartFields) &&
           entry[kKindField] == kStart;
}

// The last outcome of the sale whose entry is journal[start], if one was written before the
// crash; sentStatus gets the sold row's status of a sent one.
Outcome outcomeOf(const std::vector<JournalEntry>& journal, std::size_t start, Text& sentStatus) {
    const Text& trade = journal[start][kTradeField];
    Outcome outcome = Outcome::Unknown;
    for (std::size_t j = start + 1; j < journal.size(); ++j) {
        const JournalEntry& e = journal[j];
        if (e.size() <= kTradeField || e[kTradeField] != trade) continue;
        if (e[kKindField] == kStart) break;  // the same trade again: its own entry settles it
        if (e[kKindField] == kSent && e.size() == kSentFields) {
            outcome = Outcome::Sent;
            sentStatus = e[kSentStatusField];
        } else if (e[kKindField] == kFailed) {
            outcome = e.size() > kKeptOutField && e[kKeptOutField] == kKeptOut
                          ? Outcome::FailedKeptOut
                          : Outcome::Failed;
        }
    }
    return outcome;
}

bool isResend(const JournalEntry& entry) {
    return entry.size() > kTradeField && entry[kKindField] == kResend;
}

// Whether the resend whose entry is journal[at] mailed the sale: its sent entry follows, with
// the sold row's status.
bool resendWentOut(const std::vector<JournalEntry>& journal, std::size_t at, Text& sentStatus) {
    const Text& trade = journal[at][kTradeField];
    for (std::size_t j = at + 1; j < journal.size(); ++j) {
        const JournalEntry& e = journal[j];
        if (e.size() <= kTradeField || e[kTradeField] != trade) continue;
        if (e[kKindField] == kStart || e[kKindField] == kResend) return false;
        if (e[kKindField] == kSent && e.size() == kSentFields) {
            sentStatus = e[kSentStatusField];
            return true;
        }
    }
    return false;
}

int findSoldRow(const RecordList& sold, const SaleStart& sale) {
    for (int row = sold.FindRow(SoldColumn::TradeNumber, sale.tradeNumber); row >= 0;
         row = sold.FindRow(SoldColumn::TradeNumber, sale.tradeNumber, row + 1)) {
        if (sold.ReadCell(row, SoldColumn::Content) == sale.content) return row;
    }
    return -1;
}

int findProductRow(const RecordList& products, const SaleStart& sale) {
    for (int row = products.FindRow(ProductColumn::Content, sale.content); row >= 0;
         row = products.FindRow(ProductColumn::Content, sale.content, row + 1)) {
        if (products.ReadCell(row, ProductColumn::Identifier) == sale.identifier &&
            products.ReadCell(row, ProductColumn::Price) == sale.price) {
            return row;
        }
    }
    return -1;
}

// Each change only when the list is not yet as it should be: so settling twice is settling once.
bool setCell(RecordList& list, int row, int column, std::string_view text) {
    if (row < 0 || list.ReadCell(row, column) == text) return false;
    list.WriteCell(row, column, text);
    return true;
}

void appendRow(RecordList& list, std::vector<Text> cells) {
    cells.insert(cells.begin(), toText(list.RowCount() + 1));
    list.AppendRows({std::move(cells)});
}

// The payment's row shows its sale's state; a file written before the row had its status may
// lack the row (the seller may have cleared the list since, too), and the seller would not
// see the sale at all.
bool showPayment(RecordList& monitor, const SaleStart& sale, const Text& status) {
    const int row = monitor.FindRow(MonitorColumn::TradeNumber, sale.tradeNumber);
    if (row >= 0) return setCell(monitor, row, MonitorColumn::Status, status);
    appendRow(monitor, {sale.tradeNumber, sale.time, sale.memo, sale.amount, status});
    return true;
}

// A resend mailed the key its sale's sold row holds: the sale and its payment show it sent.
bool settleResend(std::string_view tradeNumber, const Text& sentStatus, RecordList& monitor,
                  RecordList& sold) {
    int soldRow = -1;
    for (int row = sold.FindRow(SoldColumn::TradeNumber, tradeNumber); row >= 0;
         row = sold.FindRow(SoldColumn::TradeNumber, tradeNumber, row + 1)) {
        soldRow = row;
    }
    const bool changed = setCell(sold, soldRow, SoldColumn::Status, sentStatus);
    return setCell(monitor, monitor.FindRow(MonitorColumn::TradeNumber, tradeNumber),
                   MonitorColumn::Status, PaymentSentWord()) ||
           changed;
}

// copiesAfter: the identical keys in stock that a later settling of this sale should see as
// "the key already out of stock" (or back in it).
bool settle(const SaleStart& sale, Outcome outcome, std::string_view sentStatus,
            RecordList& monitor, RecordList& products, RecordList& sold, int& copiesAfter) {
    bool changed = false;
    const int copies = CountCopies(products, sale.identifier, sale.content, sale.price);
    const int soldRow = findSoldRow(sold, sale);
    if (outcome == Outcome::Failed || outcome == Outcome::FailedKeptOut) {
        // The mail did not go out: the key belongs in stock (unless the seller cleared the
        // stock meanwhile), the sale nowhere.
        if (outcome == Outcome::Failed && copies < sale.copiesInStock) {
            appendRow(products, {sale.identifier, sale.content, sale.price});
            changed = true;
        }
        copiesAfter = CountCopies(products, sale.identifier, sale.content, sale.price);
        if (soldRow >= 0) {
            sold.DeleteRow(soldRow);
            changed = true;
        }
        return showPayment(monitor, sale, PaymentFailedWord()) || changed;
    }
    // The mail went out, or may have: the key is in no stock any more. Fewer copies than
    // before the sale means the stock file was written after the key had left.
    if (copies >= sale.copiesInStock) {
        products.DeleteRow(findProductRow(products, sale));
        changed = true;
    }
    // The stock as it is now counts as the one without the key.
    copiesAfter = CountCopies(products, sale.identifier, sale.content, sale.price) + 1;
    const std::string_view status = outcome == Outcome::Sent ? sentStatus : sale.status;
    if (soldRow < 0) {
        appendRow(sold, {sale.identifier, sale.content, sale.tradeNumber, sale.recipient,
                         sale.amount, Text(status)});
        changed = true;
    } else if (outcome == Outcome::Sent) {
        changed = setCell(sold, soldRow, SoldColumn::Status, status) || changed;
    }
    const Text paymentStatus = outcome == Outcome::Sent ? PaymentSentWord() : PaymentSendingWord();
    return showPayment(monitor, sale, paymentStatus) || changed;
}

}  // namespace

JournalEntry SaleStartEntry(const SaleStart& sale) {
    return {Text(kStart), sale.tradeNumber, sale.identifier,
            sale.content, sale.price,       sale.recipient,
            sale.amount,  sale.status,      toText(sale.copiesInStock),
            sale.time,    sale.memo};
}

JournalEntry SaleSentEntry(std::string_view tradeNumber, std::string_view soldStatus) {
    return {Text(kSent), Text(tradeNumber), Text(soldStatus)};
}

JournalEntry SaleFailedEntry(std::string_view tradeNumber, bool keyBackInStock) {
    if (!keyBackInStock) return {Text(kFailed), Text(tradeNumber), Text(kKeptOut)};
    return {Text(kFailed), Text(tradeNumber)};
}

JournalEntry SaleResendEntry(std::string_view tradeNumber, std::string_view recipient) {
    return {Text(kResend), Text(tradeNumber), Text(recipient)};
}

JournalEntry SaleHandledEntry(std::string_view tradeNumber) {
    return {Text(kHandled), Text(tradeNumber)};
}

int CountCopies(const RecordList& products, std::string_view identifier, std::string_view content,
                std::string_view price) {
    int copies = 0;
    for (int row = products.FindRow(ProductColumn::Content, content); row >= 0;
         row = products.FindRow(ProductColumn::Content, content, row + 1)) {
        copies += products.ReadCell(row, ProductColumn::Identifier) == identifier &&
                  products.ReadCell(row, ProductColumn::Price) == price;
    }
    return copies;
}

bool SettleInterruptedSales(std::vector<JournalEntry>& journal, RecordList& monitor,
                            RecordList& products, RecordList& sold) {
    bool changed = false;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (Text sentStatus; isResend(journal[i]) && resendWentOut(journal, i, sentStatus)) {
            changed = settleResend(journal[i][kTradeField], sentStatus, monitor, sold) || changed;
            continue;
        }
        if (!isSaleStart(journal[i])) continue;
        const SaleStart sale = saleOf(journal[i]);
        Text sentStatus;
        const Outcome outcome = outcomeOf(journal, i, sentStatus);
        int copiesAfter = sale.copiesInStock;
        changed =
            settle(sale, outcome, sentStatus, monitor, products, sold, copiesAfter) || changed;
        journal[i][kCopiesField] = toText(copiesAfter);
    }
    return changed;
}

void NoteJournalSales(const std::vector<JournalEntry>& journal, TradeLedger& ledger) {
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const JournalEntry& entry = journal[i];
        if (entry.size() > kTradeField && entry[kKindField] == kHandled) {
            ledger.Note(entry[kTradeField], TradeMail::Handled);
            continue;
        }
        if (Text sentStatus; isResend(entry) && resendWentOut(journal, i, sentStatus)) {
            ledger.Note(entry[kTradeField], TradeMail::Sent);
            continue;
        }
        if (!isSaleStart(journal[i])) continue;
        Text sentStatus;
        const Outcome outcome = outcomeOf(journal, i, sentStatus);
        const bool refused = outcome == Outcome::Failed || outcome == Outcome::FailedKeptOut;
        ledger.Note(journal[i][kTradeField], outcome == Outcome::Sent ? TradeMail::Sent
                                             : refused                ? TradeMail::Refused
                                                                      : TradeMail::Unknown);
    }
}

}  // namespace qelt
