#pragma once
// The trade numbers that ever had a delivery mail attempted, kept apart from the lists.
//
// The sold list's trade column is the seller's to edit, and the monitor list is the seller's
// to clear, so neither can say whether a payment was served already: a payment whose row is
// gone would be delivered again, with the next key. The ledger answers that instead, and no
// edit of a list removes anything from it.
//
// A delivery notes its trade here as it writes the sale to the delivery journal, before the
// mail: from then on the journal is the trade's durable record, and Commit moves the noted
// trades into the ledger's own file before the journal is emptied (RecordStore::ClearJournal).
// A crash in between leaves them in the journal, which the next start notes again. So the
// journal's one synced append is still all a delivery writes before its mail.
//
// The file is append-only, in the journal's format (records/journal_file.h), one entry per
// trade: the trade number and what became of its mail. A file that exists but cannot be read
// whole is not an empty ledger: it leaves the ledger unreadable, and no delivery may start.
//
// It is also the account of every trade the worker has read: the trades the record page
// listed when the program first read it (listed before: never delivered by themselves) are
// noted as such, with a mark that the account is kept from then on. A trade it does not know,
// nor the 待处理 list, is one no run has decided: new, whatever the page listed before.
//
// Two programs on one folder append under an exclusive lock of the file, each reading what
// the other appended first; a delivery claims its trade that way before its mail, so that no
// two programs, nor a lost journal, can mail one trade twice.

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "records/journal_file.h"
#include "records/record_list.h"
#include "text/text.h"

namespace qelt {

// What the ledger holds of a trade's delivery mail.
enum class TradeMail {
    None,     // no mail was ever attempted
    Unknown,  // attempted; it may have gone out
    Sent,
    Refused,  // refused at the end of the data: it did not go out
    // No mail went out and none may: the seller settled the payment by hand (refunded it,
    // say). Written "handled"; an older version reads the word as Unknown, which blocks a
    // delivery as well.
    Handled,
};

enum class LedgerLoad { Read, Missing, Unreadable };

// How a claim of a trade before its mail ended.
enum class LedgerClaim {
    Claimed,      // noted as a mail that may go out, on the disk
    TakenBefore,  // a mail of it went out, may have, or the seller settled it (another
                  // program's claim included): no mail
    Failed,       // the ledger is unreadable or could not be written: no mail
};

// Trade numbers, each with what became of its mail: open addressing over one block of their
// bytes, so that a ledger of a million trades loads with no allocation a trade and looks one
// up without making a text of it.
class TradeTable {
  public:
    // Null when the trade is not there.
    TradeMail* Find(std::string_view trade);
    const TradeMail* Find(std::string_view trade) const {
        return const_cast<TradeTable*>(this)->Find(trade);
    }
    bool Contains(std::string_view trade) const { return Find(trade) != nullptr; }
    // The trade's value, and whether it was added now (with mail) rather than found.
    std::pair<TradeMail*, bool> TryAdd(std::string_view trade, TradeMail mail);
    bool Empty() const { return used_ == 0; }
    // Room for this many trades in all without growing on the way.
    void Reserve(std::size_t trades);

  private:
    struct Slot {
        std::uint32_t offset = 0;  // of the trade's bytes in bytes_
        std::uint32_t size = 0;
        std::uint32_t hash = 0;
        bool used = false;
        TradeMail mail = TradeMail::None;
    };
    std::size_t slotOf(std::string_view trade, std::uint32_t hash) const;
    void grow(std::size_t slots);
    std::vector<Slot> slots_;
    Text bytes_;
    std::size_t used_ = 0;
};

// Safe to use from any thread.
class TradeLedger {
  public:
    explicit TradeLedger(Text path) : path_(std::move(path)) {}
    TradeLedger(const TradeLedger&) = delete;
    TradeLedger& operator=(const TradeLedger&) = delete;

    const Text& Path() const { return path_; }
    // Reads the file. Missing: an empty ledger (the first start). A last append that a crash
    // cut short is dropped from the file, since its trades are still in the journal; damage
    // followed by whole entries means trades are lost, and the ledger is unreadable.
    LedgerLoad Load();
    // False until Load succeeded, and when it failed: then no delivery may start.
    bool Readable() const;

    TradeMail Find(std::string_view tradeNumber) const;
    // Notes an attempt or its outcome, in memory: the journal holds it durably until Commit.
    // A mail sent is not turned back into Unknown; a refused one is, by a new attempt (a retry).
    // Handled settles only a trade without a mail out (none, or refused), and only a mail
    // that went out or may have overrides it.
    void Note(std::string_view tradeNumber, TradeMail mail);
    // Appends the trades noted since the last commit to the file, in one synced append. True
    // when none is left to write; false when the ledger is unreadable or the append failed.
    bool Commit();
    // Before a trade's mail: notes it as a mail that may go out, on the disk, unless the file
    // (what other programs appended to it included) already has a mail of it out, or one that
    // may be, or the seller's settling. The trades noted since the last commit go with it.
    LedgerClaim Claim(std::string_view tradeNumber);

    // Whether the account of trades read is kept: false for a new data folder, and for one of
    // a version before the account, until StartAccount's commit.
    bool KeepsAccount() const;
    // The trades listed when the account begins, which no run decided: never new. Noted with
    // the account's mark; Commit writes them.
    void StartAccount(const std::vector<Text>& listedBefore);
    // Whether any run decided the trade: a mail, the seller's settling, or listed before the
    // account began.
    bool Knows(std::string_view tradeNumber) const;
    // Whether the ledger holds any trade: a folder that served buyers before.
    bool HoldsTrades() const;

  private:
    bool commitLocked();
    // Under the mutex: one entry of the file, or what other programs appended to it (false
    // when that does not end in whole entries: no decision may be taken on it).
    void take(std::span<const std::string_view> entry);
    bool takeOthers(std::string_view appended);
    Text notedBytes() const;
    void clearNoted();

    mutable std::mutex mutex_;
    Text path_;
    bool readable_ = false;
    bool account_ = false;
    std::uint64_t length_ = 0;  // the bytes of the file read or written by this program
    TradeTable trades_;
    TradeTable listed_;        // the values unused
    std::vector<Text> noted_;  // since the last commit
    std::vector<Text> listedNoted_;
    bool accountNoted_ = false;
};

// Notes the sales of a sold list: for a data folder kept before the ledger existed, its best
// record of the trades served. A row with the sent mark counts as sent, any other as unknown.
void NoteSoldTrades(TradeLedger& ledger, const RecordList& sold);

}  // namespace qelt
