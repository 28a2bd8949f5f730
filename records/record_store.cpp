#include "records/record_store.h"

#include <memory>
#include <utility>

#include "platform/base/files.h"
#include "records/record_file.h"

namespace qelt {

RecordStore::RecordStore(Text dataFolder, FailureReport report, Post post)
    : dataFolder_(std::move(dataFolder)),
      report_(std::move(report)),
      post_(std::move(post)),
      entries_{Entry(kMonitorListColumns), Entry(kProductListColumns), Entry(kSoldListColumns)},
      journal_(RecordFilePath(dataFolder_, "deliveries.journal")) {}

const Text& RecordStore::fileNameOf(ListKind kind) const {
    switch (kind) {
        case ListKind::Monitor:
            return MonitorRecordFileName();
        case ListKind::Products:
            return ProductRecordFileName();
        case ListKind::Sold:
            break;
    }
    return SoldRecordFileName();
}

Text RecordStore::PathOf(ListKind kind) const {
    return RecordFilePath(dataFolder_, fileNameOf(kind));
}

void RecordStore::LoadAll() {
    for (ListKind kind : {ListKind::Monitor, ListKind::Products, ListKind::Sold}) {
        LoadRecordFile(List(kind), PathOf(kind));
    }
    MakeRoomForSnapshots();
}

void RecordStore::MakeRoomForSnapshots() {
    for (ListKind kind : {ListKind::Monitor, ListKind::Products, ListKind::Sold}) {
        const int columns = List(kind).DataColumns();
        const int rows = List(kind).RowCount();
        writer_.Post([this, kind, columns, rows] {
            RecordList room(columns);
            room.MakeRoom(static_cast<std::size_t>(rows) + static_cast<std::size_t>(rows) / 4);
            giveBack(kind, std::move(room));
        });
    }
}

bool RecordStore::write(const std::vector<std::pair<ListKind, const RecordList*>>& lists,
                        std::vector<Text>& failed) {
    bool allWritten = true;
    for (const auto& [kind, list] : lists) {
        Entry& e = entry(kind);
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
    const Text folder = platform::parentFolder(journal_.Path());
    if (!platform::isFolder(folder)) platform::createFolders(folder);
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
    writer_.Run([&] { allWritten = write(lists, failed); });
    if (!failed.empty() && report_) report_(failed);
    return allWritten;
}

bool RecordStore::SaveAllThenClearJournal() {
    // No delivery is under way any more: once the files are written the journal is spent.
    return SaveAll() && ClearJournal();
}

RecordList RecordStore::spareList(ListKind kind) {
    std::lock_guard lock(spareMutex_);
    std::vector<RecordList>& spare = spare_[static_cast<int>(kind)];
    if (spare.empty()) return RecordList(List(kind).DataColumns());
    RecordList list = std::move(spare.back());
    spare.pop_back();
    return list;
}

void RecordStore::giveBack(ListKind kind, RecordList list) {
    // Its bytes are let go at once; its room for the cells stays.
    list.ClearRows();
    std::lock_guard lock(spareMutex_);
    spare_[static_cast<int>(kind)].push_back(std::move(list));
}

void RecordStore::SaveLater(std::initializer_list<ListKind> order, AfterSave after) {
    // A snapshot costs a copy of the cell references, into room an earlier one used;
    // formatting and syncing 100,000 rows is left to the writer.
    auto snapshots = std::make_shared<std::vector<std::pair<ListKind, RecordList>>>();
    for (ListKind kind : order) {
        snapshots->emplace_back(kind, spareList(kind));
        List(kind).SnapshotInto(snapshots->back().second);
    }
    const std::uint64_t entriesBefore = entriesAsked_;
    writer_.Post([this, snapshots, after, entriesBefore] {
        std::vector<std::pair<ListKind, const RecordList*>> lists;
        for (const auto& [kind, list] : *snapshots)
            lists.emplace_back(kind, &list);
        std::vector<Text> failed;
        const bool allWritten = write(lists, failed);
        // The files hold the outcome now; a journal that could not be emptied is settled
        // again at the next start, which changes nothing then. A sale begun since keeps its
        // entries: they went ahead of these files.
        if (allWritten && after == AfterSave::ClearJournal) dropEntries(entriesBefore);
        for (auto& [kind, list] : *snapshots)
            giveBack(kind, std::move(list));
        snapshots->clear();
        reportLater(std::move(failed));
    });
}

std::future<bool> RecordStore::AppendLater(const JournalEntry& entry) {
    auto durable = std::make_shared<std::promise<bool>>();
    std::future<bool> result = durable->get_future();
    const std::uint64_t number = ++entriesAsked_;
    writer_.PostAhead([this, entry, durable, number] {
        std::vector<Text> failed;
        const bool appended = append(entry, failed);
        if (appended) appended_.emplace_back(number, entry);
        durable->set_value(appended);
        reportLater(std::move(failed));
    });
    return result;
}

void RecordStore::dropEntries(std::uint64_t last) {
    std::vector<JournalEntry> later;
    for (const auto& [number, entry] : appended_) {
        if (number > last) later.push_back(entry);
    }
    if (!(later.empty() ? journal_.Clear() : journal_.Rewrite(later))) return;
    std::erase_if(appended_, [last](const auto& numbered) { return numbered.first <= last; });
}

bool RecordStore::ClearJournal() {
    bool cleared = false;
    writer_.Run([&] {
        cleared = journal_.Clear();
        if (cleared) appended_.clear();
    });
    return cleared;
}

bool RecordStore::RewriteJournal(const std::vector<JournalEntry>& entries) {
    bool written = false;
    writer_.Run([&] {
        written = journal_.Rewrite(entries);
        // Entries of an earlier run: the next clear takes them.
        if (written) appended_.clear();
    });
    return written;
}

}  // namespace qelt
