#pragma once
// Sales under way, and recovery at start from a crash in the middle of one.
//
// A delivery writes its sale to the delivery journal before the mail goes out (the key, the
// trade, how many identical keys the stock held), then its outcome, and the record files
// only after that; once the files hold the outcome the journal is emptied. A crash at any
// point leaves the journal with the sales whose files may be behind, and the start brings
// the lists in line with it: a sale whose mail may have gone out keeps its key out of stock
// and stays marked as being sent, for the seller to check; a sale that was mailed is
// recorded as such; a failed one leaves its key in stock. The payment's monitor row shows the
// same, and is written again from the journal when the file had none. Running it again
// changes nothing more, so a crash during the recovery itself is safe as well.

#include <vector>

#include "records/journal_file.h"
#include "records/list_words.h"
#include "records/record_columns.h"
#include "records/record_list.h"
#include "records/trade_ledger.h"

namespace qelt {

// What the journal keeps of a sale before its mail goes out.
struct SaleStart {
    Text tradeNumber;
    Text identifier;
    Text content;
    Text price;
    Text recipient;
    Text amount;
    Text status;  // the sold row's status and time while the mail is under way
    // The stock rows equal to the key's row (identifier, content, price), the key's own
    // included, before it left the stock.
    int copiesInStock = 1;
    // The payment's time and memo, for its monitor row (empty in entries written before).
    Text time{};
    Text memo{};
};

JournalEntry SaleStartEntry(const SaleStart& sale);
// soldStatus: the sold row's status and time once the mail went out.
JournalEntry SaleSentEntry(std::string_view tradeNumber, std::string_view soldStatus);
// keyBackInStock: false when the seller cleared the stock while the mail was under way, so
// that the key stays out of it.
JournalEntry SaleFailedEntry(std::string_view tradeNumber, bool keyBackInStock = true);

// The seller's resend of a sale whose mail may have gone out: the same key to the same
// recipient. It changes nothing in the lists; a sent entry follows when the mail went out.
JournalEntry SaleResendEntry(std::string_view tradeNumber, std::string_view recipient);
// The seller settled the payment by hand (refunded it, say): it gets no mail, whatever path
// lists it again. Written before the settling is told, so that a crash cannot undo it.
JournalEntry SaleHandledEntry(std::string_view tradeNumber);

// The stock rows whose identifier, content and price equal those of the given row.
int CountCopies(const RecordList& products, std::string_view identifier, std::string_view content,
                std::string_view price);

// Brings the loaded lists in line with the journal's sales (a resend whose mail went out
// included: the sale was mailed). True when a list changed. The
// journal's entries are brought up to date as well (the number of identical keys in stock):
// should the lists' files not all be written afterwards, settling the same files again, or
// the partly written ones, with the updated entries gives the same lists.
bool SettleInterruptedSales(std::vector<JournalEntry>& journal, RecordList& monitor,
                            RecordList& products, RecordList& sold);

// Notes the journal's sales in the ledger, each with what the journal knows of its mail (a
// resend whose mail went out: sent), and the payments settled by hand: the journal holds the
// trades that had a mail attempted or were settled since the ledger's last commit.
void NoteJournalSales(const std::vector<JournalEntry>& journal, TradeLedger& ledger);

}  // namespace qelt
