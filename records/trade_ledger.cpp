#include "records/trade_ledger.h"

#include <unordered_set>

#include "platform/base/files.h"
#include "platform/base/shared_append.h"
#include "records/journal_file.h"
#include "records/list_words.h"
#include "records/record_columns.h"

namespace qelt {

namespace {

constexpr std::string_view kUnknown = "unknown";
constexpr std::string_view kSent = "sent";
constexpr std::string_view kRefused = "refused";
constexpr std::string_view kHandled = "handled";
// Listed when the account began: no mail, and none by itself.
constexpr std::string_view kListed = "listed";
// The account's mark: from here on the file notes every trade read. No trade number (digits)
// can be this text.
constexpr std::string_view kAccountMark = "*account";

std::string_view wordOf(TradeMail mail) {
    switch (mail) {
        case TradeMail::Sent:
            return kSent;
        case TradeMail::Refused:
            return kRefused;
        case TradeMail::Handled:
            return kHandled;
        case TradeMail::None:
        case TradeMail::Unknown:
            break;
    }
    return kUnknown;
}

// A word this version does not know still names an attempt.
TradeMail mailOf(std::string_view word) {
    if (word == kSent) return TradeMail::Sent;
    if (word == kRefused) return TradeMail::Refused;
    if (word == kHandled) return TradeMail::Handled;
    return TradeMail::Unknown;
}

void note(std::unordered_map<Text, TradeMail>& trades, std::string_view tradeNumber,
          TradeMail mail) {
    auto [at, added] = trades.try_emplace(Text(tradeNumber), mail);
    if (added) return;
    const TradeMail was = at->second;
    if (mail == TradeMail::Handled) {
        // The seller's settling changes nothing of a mail that went out or may have.
        if (was == TradeMail::Refused) at->second = mail;
    } else if (was == TradeMail::Handled) {
        // A refused mail noted again (a journal read after the settling) does not undo it.
        if (mail != TradeMail::Refused) at->second = mail;
    } else if (mail != TradeMail::Unknown || was == TradeMail::Refused) {
        // A mail sent stays sent; a refused one tried again may have gone out this time.
        at->second = mail;
    }
}

}  // namespace

LedgerLoad TradeLedger::Load() {
    std::lock_guard lock(mutex_);
    readable_ = false;
    // Only nothing at all is a missing ledger; a folder in its place is one that cannot be read.
    if (!platform::fileExists(path_) && !platform::isFolder(path_)) {
        length_ = 0;
        readable_ = true;
        return LedgerLoad::Missing;
    }
    const auto content = platform::readWholeFile(path_);
    if (!content) return LedgerLoad::Unreadable;
    const std::string_view bytes(content->data(), content->size());
    std::string_view rest;
    const std::vector<JournalEntry> entries = ParseJournal(bytes, rest);
    if (!rest.empty()) {
        if (WholeEntryFollows(rest)) return LedgerLoad::Unreadable;
        // The last append was cut: its trades are still in the journal, which is emptied only
        // after an append returned. New entries must not follow the cut bytes, where a read
        // would take them for damage.
        if (!platform::replaceFile(path_, bytes.substr(0, bytes.size() - rest.size()),
                                   platform::FileAccess::OwnerOnly)) {
            return LedgerLoad::Unreadable;
        }
    }
    trades_.reserve(trades_.size() + entries.size());
    for (const JournalEntry& entry : entries)
        take(entry);
    length_ = bytes.size() - rest.size();
    readable_ = true;
    return LedgerLoad::Read;
}

void TradeLedger::take(const JournalEntry& entry) {
    if (entry.empty()) return;
    if (entry[0] == kAccountMark) {
        account_ = true;
        return;
    }
    const std::string_view word = entry.size() > 1 ? std::string_view(entry[1]) : "";
    if (word == kListed) {
        if (!trades_.contains(entry[0])) listed_.insert(entry[0]);
        return;
    }
    note(trades_, entry[0], mailOf(word));
}

bool TradeLedger::takeOthers(std::string_view appended) {
    std::string_view rest;
    const std::vector<JournalEntry> entries = ParseJournal(appended, rest);
    for (const JournalEntry& entry : entries)
        take(entry);
    return rest.empty();
}

bool TradeLedger::Readable() const {
    std::lock_guard lock(mutex_);
    return readable_;
}

TradeMail TradeLedger::Find(std::string_view tradeNumber) const {
    std::lock_guard lock(mutex_);
    const auto at = trades_.find(Text(tradeNumber));
    return at == trades_.end() ? TradeMail::None : at->second;
}

void TradeLedger::Note(std::string_view tradeNumber, TradeMail mail) {
    if (mail == TradeMail::None) return;
    std::lock_guard lock(mutex_);
    note(trades_, tradeNumber, mail);
    noted_.emplace_back(tradeNumber);
}

bool TradeLedger::Commit() {
    std::lock_guard lock(mutex_);
    return commitLocked();
}

Text TradeLedger::notedBytes() const {
    Text bytes;
    for (const Text& trade : listedNoted_)
        bytes += FormatJournalEntry({trade, Text(kListed)});
    if (accountNoted_) bytes += FormatJournalEntry({Text(kAccountMark)});
    std::unordered_set<std::string_view> written;
    for (const Text& trade : noted_) {
        if (!written.insert(trade).second) continue;
        bytes += FormatJournalEntry({trade, Text(wordOf(trades_.at(trade)))});
    }
    return bytes;
}

void TradeLedger::clearNoted() {
    noted_.clear();
    listedNoted_.clear();
    accountNoted_ = false;
}

bool TradeLedger::commitLocked() {
    if (!readable_) return false;
    if (noted_.empty() && listedNoted_.empty() && !accountNoted_) return true;
    bool whole = true;
    const std::uint64_t known = length_;
    const bool appended =
        platform::appendUnderLock(path_, length_, [&](std::string_view others) -> std::string {
            // What another program appended is taken in first; its trades and ours are
            // written each as noted (what this program noted is still the newest word here).
            whole = takeOthers(others);
            if (!whole) return {};
            return notedBytes();
        });
    // Another program's append cut short: nothing may follow it, or the next start would read
    // it as damage; that start drops the cut bytes, as the other program's journal still
    // holds them.
    if (!whole) length_ = known;
    if (!appended || !whole) return false;
    clearNoted();
    return true;
}

LedgerClaim TradeLedger::Claim(std::string_view tradeNumber) {
    std::lock_guard lock(mutex_);
    if (!readable_) return LedgerClaim::Failed;
    bool whole = true;
    bool taken = false;
    const std::uint64_t known = length_;
    const bool appended =
        platform::appendUnderLock(path_, length_, [&](std::string_view others) -> std::string {
            whole = takeOthers(others);
            if (!whole) return {};
            const auto at = trades_.find(Text(tradeNumber));
            const TradeMail was = at == trades_.end() ? TradeMail::None : at->second;
            taken =
                was == TradeMail::Unknown || was == TradeMail::Sent || was == TradeMail::Handled;
            if (taken) return {};
            return notedBytes() + FormatJournalEntry({Text(tradeNumber), Text(kUnknown)});
        });
    if (!whole) {
        length_ = known;
        return LedgerClaim::Failed;
    }
    if (taken) return LedgerClaim::TakenBefore;
    if (!appended) return LedgerClaim::Failed;
    clearNoted();
    note(trades_, tradeNumber, TradeMail::Unknown);
    return LedgerClaim::Claimed;
}

bool TradeLedger::KeepsAccount() const {
    std::lock_guard lock(mutex_);
    return account_;
}

void TradeLedger::StartAccount(const std::vector<Text>& listedBefore) {
    std::lock_guard lock(mutex_);
    if (account_) return;
    for (const Text& trade : listedBefore) {
        if (trades_.contains(trade) || !listed_.insert(trade).second) continue;
        listedNoted_.push_back(trade);
    }
    account_ = true;
    accountNoted_ = true;
}

bool TradeLedger::HoldsTrades() const {
    std::lock_guard lock(mutex_);
    return !trades_.empty() || !listed_.empty();
}

bool TradeLedger::Knows(std::string_view tradeNumber) const {
    std::lock_guard lock(mutex_);
    const Text trade(tradeNumber);
    return trades_.contains(trade) || listed_.contains(trade);
}

void NoteSoldTrades(TradeLedger& ledger, const RecordList& sold) {
    for (int row = 0; row < sold.RowCount(); ++row) {
        const std::string_view trade = sold.ReadCell(row, SoldColumn::TradeNumber);
        if (trade.empty()) continue;
        const bool sent =
            ReadSoldStatus(sold.ReadCell(row, SoldColumn::Status)).state == SoldState::Sent;
        ledger.Note(trade, sent ? TradeMail::Sent : TradeMail::Unknown);
    }
}

}  // namespace qelt
