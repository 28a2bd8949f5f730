#include "records/record_store.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/base/files.h"
#include "records/record_file.h"

namespace qelt {

namespace {
constexpr ListKind kAllLists[] = {ListKind::Monitor, ListKind::Products, ListKind::Sold,
                                  ListKind::Unserved};
}  // namespace

RecordStore::RecordStore(Text dataFolder, FailureReport report, Post post)
    : dataFolder_(std::move(dataFolder)),
      report_(std::move(report)),
      post_(std::move(post)),
      entries_{Entry(kMonitorListColumns), Entry(kProductListColumns), Entry(kSoldListColumns),
               Entry(kUnservedListColumns)},
      journal_(RecordFilePath(dataFolder_, "deliveries.journal")),
      ledger_(RecordFilePath(dataFolder_, "mailed-trades.ledger")) {}

RecordStore::~RecordStore() {
    // The writers end after this (they are the last members): they do every write still
    // asked for, which must not wait for a pause that the end of the program cuts short.
    std::lock_guard lock(pauseMutex_);
    ++hurries_;
    pauseChanged_.notify_all();
}

RecordStore::Hurry::Hurry(RecordStore& s) : store(s) {
    std::lock_guard lock(store.pauseMutex_);
    ++store.hurries_;
    store.pauseChanged_.notify_all();
}

RecordStore::Hurry::~Hurry() {
    std::lock_guard lock(store.pauseMutex_);
    --store.hurries_;
}

void RecordStore::waitForPause(std::chrono::steady_clock::time_point asked) {
    std::unique_lock lock(pauseMutex_);
    while (hurries_ == 0) {
        const auto paused = lastEntryAsked_ + kDeliveryPause;
        const auto latest = asked + kLongestDeferral;
        const auto now = std::chrono::steady_clock::now();
        if (now >= paused || now >= latest) return;
        pauseChanged_.wait_until(lock, std::min(paused, latest));
    }
}

const Text& RecordStore::fileNameOf(ListKind kind) const {
    switch (kind) {
        case ListKind::Monitor:
            return MonitorRecordFileName();
        case ListKind::Products:
            return ProductRecordFileName();
        case ListKind::Unserved:
            return UnservedRecordFileName();
        case ListKind::Sold:
            break;
    }
    return SoldRecordFileName();
}

Text RecordStore::PathOf(ListKind kind) const {
    return RecordFilePath(dataFolder_, fileNameOf(kind));
}

void RecordStore::LoadAll(ColumnIndexes indexes) {
    // The ledger is read beside the lists: a start of a million rows then takes the longer of
    // the two on a machine of two cores, not both. Nothing else touches it meanwhile.
    std::future<LedgerLoad> ledgerRead =
        std::async(std::launch::async, [this] { return ledger_.Load(); });
    // A save killed half-way leaves its temporary file, card keys in it, with no one to
    // remove it later.
    platform::removeLeftoverTemporaries(journal_.Path());
    for (ListKind kind : kAllLists)
        platform::removeLeftoverTemporaries(PathOf(kind));
    // The sold list, the longest, is read beside the others: each list is its own.
    const auto load = [this](ListKind kind) {
        Entry& e = entry(kind);
        e.unreadable = !LoadRecordFile(e.list, PathOf(kind));
    };
    std::future<void> sold = std::async(std::launch::async, load, ListKind::Sold);
    for (ListKind kind : kAllLists) {
        if (kind != ListKind::Sold) load(kind);
    }
    sold.get();
    for (ListKind kind : kAllLists) {
        // Files of earlier versions were readable by everyone; the next save would restrict
        // them too, but a list that does not change is never saved.
        const Text path = PathOf(kind);
        if (!entry(kind).unreadable && platform::fileExists(path)) platform::makeOwnerOnly(path);
    }
    // An unreadable journal may hold sales under way: it is neither settled nor written over;
    // nor is one damaged before whole entries, whose sales after the damage would be lost.
    const platform::FileContent journal = platform::readFileContent(journal_.Path());
    journalUnreadable_ = journal.state == platform::FileContent::State::Unreadable;
    if (journal.state == platform::FileContent::State::Read) {
        const std::string_view bytes(journal.bytes.data(), journal.bytes.size());
        std::string_view rest;
        const std::vector<JournalEntry> entries = ParseJournal(bytes, rest);
        if (!rest.empty() && WholeEntryFollows(rest)) {
            journalUnreadable_ = true;
        } else if (!rest.empty()) {
            // The last append was cut: it never returned, so its mail never went out. Dropped
            // here, so that the next sale's entry does not follow bytes a read stops at.
            journal_.Rewrite(entries);
        }
    }
    if (ledgerRead.get() == LedgerLoad::Missing) {
        NoteSoldTrades(ledger_, List(ListKind::Sold));
        ledger_.Commit();  // else the next commit writes them
    }
    if (indexes == ColumnIndexes::AtOnce) IndexSearchedColumns();
}

void RecordStore::IndexSearchedColumns() {
    // The monitor list's beside the product list's, each list on one thread: two lists share
    // nothing.
    std::future<void> monitor = std::async(std::launch::async, [this] {
        List(ListKind::Monitor).IndexColumn(MonitorColumn::TradeNumber);
    });
    List(ListKind::Products).IndexColumn(ProductColumn::Identifier);
    List(ListKind::Products).IndexColumn(ProductColumn::Content);
    monitor.get();
}

std::vector<Text> RecordStore::UnreadableFiles() const {
    std::vector<Text> paths;
    for (ListKind kind : kAllLists) {
        if (entries_[static_cast<int>(kind)].unreadable) paths.push_back(PathOf(kind));
    }
    if (journalUnreadable_) paths.push_back(journal_.Path());
    return paths;
}

bool RecordStore::write(const std::vector<std::pair<ListKind, const RecordList*>>& lists,
                        std::vector<Text>& failed) {
    bool allWritten = true;
    for (const auto& [kind, list] : lists) {
        Entry& e = entry(kind);
        if (e.unreadable) {
            allWritten = false;
            continue;
        }
        // A seller who never met a problem gets no file of them.
        if (kind == ListKind::Unserved && list->RowCount() == 0 &&
            !platform::fileExists(PathOf(kind))) {
            continue;
        }
        if (SaveRecordFile(*list, PathOf(kind))) {
            e.failureReported = false;
            continue;
        }
        allWritten = false;
        if (!e.failureReported) {
            e.failureReported = true;
            failed.push_back(PathOf(kind));
        }
    }
    return allWritten;
}

bool RecordStore::append(const JournalEntry& entry, std::vector<Text>& failed) {
    if (journalUnreadable_) return false;  // told at start; appended to, it would be cleared
    const Text folder = platform::parentFolder(journal_.Path());
    if (!platform::isFolder(folder))
        platform::createFolders(folder, platform::FileAccess::OwnerOnly);
    if (journal_.Append(entry)) {
        journalFailureReported_ = false;
        return true;
    }
    if (!journalFailureReported_) failed.push_back(journal_.Path());
    journalFailureReported_ = true;
    return false;
}

void RecordStore::reportLater(std::vector<Text> failed) {
    if (failed.empty() || !report_) return;
    if (!post_) {
        report_(failed);
        return;
    }
    post_([report = report_, failed = std::move(failed)] { report(failed); });
}

bool RecordStore::Save(std::initializer_list<ListKind> kinds) {
    // The window's thread waits meanwhile, so the writer may read the lists themselves.
    std::vector<std::pair<ListKind, const RecordList*>> lists;
    for (ListKind kind : kinds)
        lists.emplace_back(kind, &List(kind));
    bool allWritten = false;
    std::vector<Text> failed;
    const std::uint64_t entriesBefore = entriesAsked_;
    const Hurry hurry(*this);
    writer_.Run([&] {
        waitForEntries(entriesBefore);
        allWritten = write(lists, failed);
    });
    if (!failed.empty() && report_) report_(failed);
    return allWritten;
}

bool RecordStore::SaveAllThenClearJournal() {
    // No delivery is under way any more: once the files are written the journal is spent.
    return SaveAll() && ClearJournal();
}

RecordList RecordStore::roomFor(ListKind kind) {
    // A save not begun yet need not write this list: the new one writes newer rows.
    for (const std::shared_ptr<PendingSave>& save : pending_) {
        if (save->started) continue;
        for (auto& [listed, snapshot] : save->lists) {
            if (listed != kind || !snapshot) continue;
            snapshot.reset();
        }
    }
    return RecordList(List(kind).DataColumns());
}

void RecordStore::SaveLater(std::initializer_list<ListKind> order, AfterSave after) {
    // A snapshot shares the rows' pieces with the list; formatting and syncing the rows is
    // left to the writer.
    auto save = std::make_shared<PendingSave>();
    {
        std::lock_guard lock(snapshotMutex_);
        for (ListKind kind : order)
            save->lists.emplace_back(kind, roomFor(kind));
        pending_.push_back(save);
    }
    // The writer does not look at a save before it is posted.
    for (auto& [kind, snapshot] : save->lists)
        List(kind).SnapshotInto(*snapshot);
    const std::uint64_t entriesBefore = entriesAsked_;
    const auto asked = std::chrono::steady_clock::now();
    writer_.Post([this, save, after, entriesBefore, asked] {
        // Not begun yet: a save asked for meanwhile takes this one's lists over.
        waitForPause(asked);
        {
            std::lock_guard lock(snapshotMutex_);
            save->started = true;
        }
        // A file written before the entries asked ahead of it could hold a sale the journal
        // does not: a key out of stock with nothing to tell of its mail.
        waitForEntries(entriesBefore);
        std::vector<std::pair<ListKind, const RecordList*>> lists;
        bool takenOver = false;
        for (const auto& [kind, snapshot] : save->lists) {
            if (snapshot) {
                lists.emplace_back(kind, &*snapshot);
            } else {
                takenOver = true;
            }
        }
        std::vector<Text> failed;
        const bool allWritten = write(lists, failed);
        // The files hold the outcome now; a journal that could not be emptied is settled
        // again at the next start, which changes nothing then. A sale begun since keeps its
        // entries: they did not wait for these files. A list a later save took over is not
        // written yet: that save's clear comes in its place.
        if (allWritten && !takenOver && after == AfterSave::ClearJournal) {
            journalWriter_.Post([this, entriesBefore] { dropEntries(entriesBefore); });
        }
        {
            std::lock_guard lock(snapshotMutex_);
            std::erase(pending_, save);
        }
        reportLater(std::move(failed));
    });
}

std::future<bool> RecordStore::AppendLater(const JournalEntry& entry) {
    auto durable = std::make_shared<std::promise<bool>>();
    std::future<bool> result = durable->get_future();
    const std::uint64_t number = ++entriesAsked_;
    {
        std::lock_guard lock(pauseMutex_);
        lastEntryAsked_ = std::chrono::steady_clock::now();
    }
    journalWriter_.Post([this, entry, durable, number] {
        std::vector<Text> failed;
        const bool appended = append(entry, failed);
        if (appended) appended_.emplace_back(number, entry);
        {
            std::lock_guard lock(entriesMutex_);
            entriesDone_ = number;
        }
        entriesChanged_.notify_all();
        // Told before the worker hears of it.
        reportLater(std::move(failed));
        durable->set_value(appended);
    });
    return result;
}

void RecordStore::waitForEntries(std::uint64_t last) {
    std::unique_lock lock(entriesMutex_);
    entriesChanged_.wait(lock, [&] { return entriesDone_ >= last; });
}

bool RecordStore::commitLedger(std::vector<Text>& failed) {
    if (ledger_.Commit()) {
        ledgerFailureReported_ = false;
        return true;
    }
    if (!ledgerFailureReported_ && ledger_.Readable()) failed.push_back(ledger_.Path());
    ledgerFailureReported_ = true;
    return false;
}

void RecordStore::dropEntries(std::uint64_t last) {
    if (journalUnreadable_) return;
    std::vector<Text> failed;
    const bool committed = commitLedger(failed);
    reportLater(std::move(failed));
    if (!committed) return;
    std::vector<JournalEntry> later;
    for (const auto& [number, entry] : appended_) {
        if (number > last) later.push_back(entry);
    }
    if (!(later.empty() ? journal_.Clear() : journal_.Rewrite(later))) return;
    std::erase_if(appended_, [last](const auto& numbered) { return numbered.first <= last; });
}

bool RecordStore::ClearJournal() {
    const Hurry hurry(*this);
    bool cleared = false;
    std::vector<Text> failed;
    journalWriter_.Run([&] {
        if (journalUnreadable_ || !commitLedger(failed)) return;
        cleared = journal_.Clear();
        if (cleared) appended_.clear();
    });
    if (!failed.empty() && report_) report_(failed);
    return cleared;
}

bool RecordStore::RewriteJournal(const std::vector<JournalEntry>& entries) {
    const Hurry hurry(*this);
    bool written = false;
    journalWriter_.Run([&] {
        if (journalUnreadable_) return;
        written = journal_.Rewrite(entries);
        // Entries of an earlier run: the next clear takes them.
        if (written) appended_.clear();
    });
    return written;
}

}  // namespace qelt
