#include "records/trade_ledger.h"

#include <unordered_set>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/journal_file.h"
#include "records/record_columns.h"

namespace qelt {

namespace {

constexpr std::string_view kUnknown = "unknown";
constexpr std::string_view kSent = "sent";
constexpr std::string_view kRefused = "refused";
constexpr std::string_view kHandled = "handled";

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
    for (const JournalEntry& entry : entries) {
        if (entry.empty()) continue;
        note(trades_, entry[0], mailOf(entry.size() > 1 ? std::string_view(entry[1]) : ""));
    }
    readable_ = true;
    return LedgerLoad::Read;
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
    if (!readable_) return false;
    if (noted_.empty()) return true;
    Text bytes;
    std::unordered_set<std::string_view> written;
    for (const Text& trade : noted_) {
        if (!written.insert(trade).second) continue;
        bytes += FormatJournalEntry({trade, Text(wordOf(trades_.at(trade)))});
    }
    if (!platform::appendToFile(path_, bytes)) return false;
    noted_.clear();
    return true;
}

void NoteSoldTrades(TradeLedger& ledger, const RecordList& sold) {
    for (int row = 0; row < sold.RowCount(); ++row) {
        const std::string_view trade = sold.ReadCell(row, SoldColumn::TradeNumber);
        if (trade.empty()) continue;
        const bool sent = sold.ReadCell(row, SoldColumn::Status).starts_with(GBK("成功"));
        ledger.Note(trade, sent ? TradeMail::Sent : TradeMail::Unknown);
    }
}

}  // namespace qelt
