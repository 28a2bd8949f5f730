#pragma once
// The three lists of the window and the files they live in. The lists are loaded once, when
// the window has been created, and every change the seller makes is written at once, so a
// crash or a power cut loses nothing that was entered; the window writes them all again as it
// closes.
//
// A file that cannot be written is reported, once, until a later write of it succeeds: the
// seller hears of the problem without a box after every keystroke. A file that exists but
// cannot be read is never written over. No Qt here.

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

#include "records/journal_file.h"
#include "records/record_list.h"
#include "records/trade_ledger.h"
#include "text/text.h"

namespace qelt {

enum class ListKind { Monitor, Products, Sold };

class RecordStore {
  public:
    // Given the paths (GBK) of the files that could not be written.
    using FailureReport = std::function<void(const std::vector<Text>& paths)>;

    RecordStore(Text dataFolder, FailureReport report);
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    RecordList& List(ListKind kind) { return entry(kind).list; }
    Text PathOf(ListKind kind) const;

    // Monitor list, product list, sold list, in that order, then the ledger. Temporary files that a save cut
    // short left beside the files are removed first, so call it with the data folder locked
    // (DataFolderLock): another program's save under way would lose its file.
    void LoadAll();
    // The files (GBK paths) that exist but could not be read whole at the last LoadAll. Such a
    // list starts empty and is never saved in this run, whatever is done to it: a save would
    // put the empty list, or the seller's few new rows, in place of everything the file held.
    std::vector<Text> UnreadableFiles() const;

    // Writes the lists in the order given; the failures not yet reported go into one report.
    // True when every one was written; a list whose file could not be read is not written,
    // and is not reported again.
    bool Save(std::initializer_list<ListKind> kinds);
    bool SaveAll() { return Save({ListKind::Monitor, ListKind::Products, ListKind::Sold}); }

    // The delivery journal beside the files ("deliveries.journal"): a sale under way is
    // written there, cheaply and durably, before its mail goes out, and the lists' files
    // follow once the mail's outcome is known. A failed append is reported like a failed save.
    const JournalFile& Journal() const { return journal_; }
    bool AppendToJournal(const JournalEntry& entry);
    // The journal holds the trades noted in the ledger since its last commit, so it is emptied
    // only once they are in the ledger's file. False when it keeps its entries; a ledger that
    // could not be written is reported like a failed save.
    bool ClearJournal();

    // The trade numbers that ever had a delivery mail attempted ("mailed-trades.ledger"),
    // read by LoadAll. The sales of a sold file kept before there was a ledger are taken in.
    TradeLedger& Ledger() { return ledger_; }

  private:
    struct Entry {
        explicit Entry(int columns) : list(columns) {}
        RecordList list;
        bool failureReported = false;
        bool unreadable = false;
    };
    Entry& entry(ListKind kind) { return entries_[static_cast<int>(kind)]; }
    const Text& fileNameOf(ListKind kind) const;

    Text dataFolder_;
    FailureReport report_;
    std::array<Entry, 3> entries_;
    JournalFile journal_;
    bool journalFailureReported_ = false;
    TradeLedger ledger_;
    bool ledgerFailureReported_ = false;
};

}  // namespace qelt
