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

void note(TradeTable& trades, std::string_view tradeNumber, TradeMail mail) {
    auto [at, added] = trades.TryAdd(tradeNumber, mail);
    if (added) return;
    const TradeMail was = *at;
    if (mail == TradeMail::Handled) {
        // The seller's settling changes nothing of a mail that went out or may have.
        if (was == TradeMail::Refused) *at = mail;
    } else if (was == TradeMail::Handled) {
        // A refused mail noted again (a journal read after the settling) does not undo it.
        if (mail != TradeMail::Refused) *at = mail;
    } else if (mail != TradeMail::Unknown || was == TradeMail::Refused) {
        // A mail sent stays sent; a refused one tried again may have gone out this time.
        *at = mail;
    }
}

std::uint32_t hashOf(std::string_view trade) {
    // FNV-1a: trade numbers are short runs of digits.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : trade) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

std::size_t TradeTable::slotOf(std::string_view trade, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (!slot.used) return at;
        if (slot.hash == hash && slot.size == trade.size() &&
            std::string_view(bytes_.data() + slot.offset, slot.size) == trade) {
            return at;
        }
    }
}

TradeMail* TradeTable::Find(std::string_view trade) {
    if (used_ == 0) return nullptr;
    Slot& slot = slots_[slotOf(trade, hashOf(trade))];
    return slot.used ? &slot.mail : nullptr;
}

std::pair<TradeMail*, bool> TradeTable::TryAdd(std::string_view trade, TradeMail mail) {
    // At most half the slots taken: the probes stay short.
    if ((used_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 1024 : slots_.size() * 2);
    const std::uint32_t hash = hashOf(trade);
    Slot& slot = slots_[slotOf(trade, hash)];
    if (slot.used) return {&slot.mail, false};
    slot = Slot{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(trade.size()),
                hash, true, mail};
    bytes_.append(trade);
    ++used_;
    return {&slot.mail, true};
}

void TradeTable::Reserve(std::size_t trades) {
    std::size_t slots = 1024;
    while (trades * 2 > slots)
        slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

void TradeTable::grow(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    const std::size_t mask = slots - 1;
    for (const Slot& slot : old) {
        if (!slot.used) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].used)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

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
    // The entries as views of the file's bytes (a text a field would be two allocations a
    // trade), all of them before any is taken: a damaged ledger takes none.
    std::vector<std::string_view> fields;
    std::vector<std::size_t> ends;
    ends.reserve(bytes.size() / 48);
    fields.reserve(bytes.size() / 24);
    ForEachJournalEntry(bytes, rest, [&](std::span<const std::string_view> entry) {
        fields.insert(fields.end(), entry.begin(), entry.end());
        ends.push_back(fields.size());
    });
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
    trades_.Reserve(ends.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        take(std::span<const std::string_view>(fields.data() + begin, end - begin));
        begin = end;
    }
    length_ = bytes.size() - rest.size();
    readable_ = true;
    return LedgerLoad::Read;
}

void TradeLedger::take(std::span<const std::string_view> entry) {
    if (entry.empty()) return;
    if (entry[0] == kAccountMark) {
        account_ = true;
        return;
    }
    const std::string_view word = entry.size() > 1 ? entry[1] : "";
    if (word == kListed) {
        if (!trades_.Contains(entry[0])) listed_.TryAdd(entry[0], TradeMail::None);
        return;
    }
    note(trades_, entry[0], mailOf(word));
}

bool TradeLedger::takeOthers(std::string_view appended) {
    std::string_view rest;
    ForEachJournalEntry(appended, rest,
                        [this](std::span<const std::string_view> entry) { take(entry); });
    return rest.empty();
}

bool TradeLedger::Readable() const {
    std::lock_guard lock(mutex_);
    return readable_;
}

TradeMail TradeLedger::Find(std::string_view tradeNumber) const {
    std::lock_guard lock(mutex_);
    const TradeMail* mail = trades_.Find(tradeNumber);
    return mail ? *mail : TradeMail::None;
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
    // A first start notes every sale of the sold list here: a flat table, and each entry
    // formatted into the bytes, with no allocation a trade.
    TradeTable written;
    written.Reserve(noted_.size());
    for (const Text& trade : noted_) {
        if (!written.TryAdd(trade, TradeMail::None).second) continue;
        const std::string_view fields[] = {trade, wordOf(*trades_.Find(trade))};
        AppendJournalEntry(bytes, fields);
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
            const TradeMail* at = trades_.Find(tradeNumber);
            const TradeMail was = at ? *at : TradeMail::None;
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
        if (trades_.Contains(trade) || !listed_.TryAdd(trade, TradeMail::None).second) continue;
        listedNoted_.push_back(trade);
    }
    account_ = true;
    accountNoted_ = true;
}

bool TradeLedger::HoldsTrades() const {
    std::lock_guard lock(mutex_);
    return !trades_.Empty() || !listed_.Empty();
}

bool TradeLedger::Knows(std::string_view tradeNumber) const {
    std::lock_guard lock(mutex_);
    return trades_.Contains(tradeNumber) || listed_.Contains(tradeNumber);
}

void NoteSoldTrades(TradeLedger& ledger, const RecordList& sold) {
    sold.ForEachRow([&](int, const RecordList::RowView& cells) {
        const std::string_view trade = cells[SoldColumn::TradeNumber];
        if (trade.empty()) return;
        const bool sent = ReadSoldStatus(cells[SoldColumn::Status]).state == SoldState::Sent;
        ledger.Note(trade, sent ? TradeMail::Sent : TradeMail::Unknown);
    });
}

}  // namespace qelt
