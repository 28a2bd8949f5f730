#include "records/record_store.h"

#include <utility>

#include "platform/base/files.h"
#include "records/record_file.h"

namespace qelt {

RecordStore::RecordStore(Text dataFolder, FailureReport report)
    : dataFolder_(std::move(dataFolder)),
      report_(std::move(report)),
      entries_{Entry(kMonitorListColumns), Entry(kProductListColumns), Entry(kSoldListColumns)},
      journal_(RecordFilePath(dataFolder_, "deliveries.journal")),
      ledger_(RecordFilePath(dataFolder_, "mailed-trades.ledger")) {}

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
    // A save killed half-way leaves its temporary file, card keys in it, with no one to
    // remove it later.
    platform::removeLeftoverTemporaries(journal_.Path());
    for (ListKind kind : {ListKind::Monitor, ListKind::Products, ListKind::Sold}) {
        const Text path = PathOf(kind);
        platform::removeLeftoverTemporaries(path);
        Entry& e = entry(kind);
        e.unreadable = !LoadRecordFile(e.list, path);
        // Files of earlier versions were readable by everyone; the next save would restrict
        // them too, but a list that does not change is never saved.
        if (!e.unreadable && platform::fileExists(path)) platform::makeOwnerOnly(path);
    }
    if (ledger_.Load() == LedgerLoad::Missing) {
        NoteSoldTrades(ledger_, List(ListKind::Sold));
        ledger_.Commit();  // else the next commit writes them
    }
}

bool RecordStore::ClearJournal() {
    if (!ledger_.Commit()) {
        if (!ledgerFailureReported_ && report_ && ledger_.Readable()) report_({ledger_.Path()});
        ledgerFailureReported_ = true;
        return false;
    }
    ledgerFailureReported_ = false;
    return journal_.Clear();
}

std::vector<Text> RecordStore::UnreadableFiles() const {
    std::vector<Text> paths;
    for (ListKind kind : {ListKind::Monitor, ListKind::Products, ListKind::Sold}) {
        if (entries_[static_cast<int>(kind)].unreadable) paths.push_back(PathOf(kind));
    }
    return paths;
}

bool RecordStore::AppendToJournal(const JournalEntry& entry) {
    const Text folder = platform::parentFolder(journal_.Path());
    if (!platform::isFolder(folder))
        platform::createFolders(folder, platform::FileAccess::OwnerOnly);
    if (journal_.Append(entry)) {
        journalFailureReported_ = false;
        return true;
    }
    if (!journalFailureReported_ && report_) report_({journal_.Path()});
    journalFailureReported_ = true;
    return false;
}

bool RecordStore::Save(std::initializer_list<ListKind> kinds) {
    bool allWritten = true;
    std::vector<Text> failed;
    for (ListKind kind : kinds) {
        Entry& e = entry(kind);
        if (e.unreadable) {
            allWritten = false;
            continue;
        }
        if (SaveRecordFile(e.list, PathOf(kind))) {
            e.failureReported = false;
            continue;
        }
        allWritten = false;
        if (!e.failureReported) {
            e.failureReported = true;
            failed.push_back(PathOf(kind));
        }
    }
    if (!failed.empty() && report_) report_(failed);
    return allWritten;
}

}  // namespace qelt
