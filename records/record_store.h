#pragma once
// The lists of the window and the files they live in. The lists are loaded once, when
// the window has been created, and every change the seller makes is written at once, so a
// crash or a power cut loses nothing that was entered; the window writes them all again as it
// closes.
//
// Every write of the files is done by the store's writer thread, in the order asked for, each
// after the journal entries asked for before it (the journal has a thread of its own). The seller's
// own changes wait for theirs (Save): once the window shows a change, it is on the disk. A
// delivery's writes are only asked for (RecordWrites): the window's thread takes a snapshot
// of the lists and goes on, and the worker waits for the journal where it must.
//
// A delivery's writes begin once deliveries have paused (no journal entry asked for a
// moment, at most a couple of seconds after the write was asked for): a newer write of a list
// takes the place of one not begun, so the sales of one scan are written once, and a sale's
// journal entry never waits behind the disk traffic of the lists of the sale before (a
// million-row list is a few hundred megabytes). The journal holds every sale meanwhile, and is
// emptied only once the files hold it. The seller's saves and a wait for the writes begin
// every write still waiting at once.
//
// A file that cannot be written is reported, once, until a later write of it succeeds: the
// seller hears of the problem without a box after every keystroke. A file that exists but
// cannot be read is never written over. No Qt here.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "records/journal_file.h"
#include "records/record_list.h"
#include "records/record_writer.h"
#include "records/trade_ledger.h"
#include "text/text.h"

namespace qelt {

// Unserved: the payments not served yet (待处理), a list the seller's problems alone fill; its
// file is written only once it has had a row.
enum class ListKind { Monitor, Products, Sold, Unserved };
inline constexpr int kListKinds = 4;

// Whether LoadAll indexes the columns a delivery searches, or leaves that to the first search.
enum class ColumnIndexes { AtOnce, AtNeed };

// What to do with the delivery journal once the lists asked for have been written.
enum class AfterSave { KeepJournal, ClearJournal };

// The writes a step on the window's thread asks for without waiting for them. The lists are
// taken as they are when asked; the writes follow every write asked for before.
class RecordWrites {
  public:
    virtual ~RecordWrites() = default;
    // Writes the lists in the order given; with ClearJournal, the journal is emptied of the
    // entries asked for before, when every one of them was written.
    virtual void SaveLater(std::initializer_list<ListKind> order, AfterSave after) = 0;
    // Appends the entry to the journal, after every entry asked for before and without
    // waiting for the files asked for before; the result tells whether it is durable.
    virtual std::future<bool> AppendLater(const JournalEntry& entry) = 0;
};

class RecordStore final : public RecordWrites {
  public:
    // Given the paths (GBK) of the files that could not be written.
    using FailureReport = std::function<void(const std::vector<Text>& paths)>;
    // Hands a call to the thread that owns the store, to be run there later.
    using Post = std::function<void(std::function<void()>)>;

    // The failures of the seller's saves are reported on the owner's thread before Save
    // returns; those of the writes nobody waits for go through post (on the writer's thread
    // when there is none), so that a box never holds a delivery.
    RecordStore(Text dataFolder, FailureReport report, Post post = {});
    // Writes what is still asked for at once, without waiting for a pause.
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    RecordList& List(ListKind kind) { return entry(kind).list; }
    Text PathOf(ListKind kind) const;

    // Monitor list, product list, sold list, unserved list, in that order, then the ledger; then
    // IndexSearchedColumns, unless the columns are to be indexed at need. Temporary files that a
    // save cut short left beside the files are removed first, so call it with the data folder
    // locked (DataFolderLock): another program's save under way would lose its file.
    void LoadAll(ColumnIndexes indexes = ColumnIndexes::AtOnce);
    // The files (GBK paths) that exist but could not be read whole at the last LoadAll. Such a
    // list starts empty and is never saved in this run, whatever is done to it: a save would
    // put the empty list, or the seller's few new rows, in place of everything the file held.
    // An unreadable journal is never written over either: its sales could not be settled.
    std::vector<Text> UnreadableFiles() const;
    // The columns each delivery searches, indexed at once rather than at the first sale, which
    // would hold the window for it (RecordList::FindRow).
    void IndexSearchedColumns();
    // Writes the lists in the order given, after every write asked for before, and waits;
    // the failures not yet reported go into one report. True when every one was written; a
    // list whose file could not be read is not written, and is not reported again.
    bool Save(std::initializer_list<ListKind> kinds);
    bool SaveAll() {
        return Save({ListKind::Monitor, ListKind::Products, ListKind::Sold, ListKind::Unserved});
    }
    // The same, then the journal emptied when every one was written (the window's close).
    bool SaveAllThenClearJournal();

    void SaveLater(std::initializer_list<ListKind> order, AfterSave after) override;
    std::future<bool> AppendLater(const JournalEntry& entry) override;

    // The delivery journal beside the files ("deliveries.journal"): a sale under way is
    // written there, cheaply and durably, before its mail goes out, and the lists' files
    // follow once the mail's outcome is known. A failed append is reported like a failed save.
    // Read it only while no write is asked for (at start).
    const JournalFile& Journal() const { return journal_; }
    // The journal holds the trades noted in the ledger since its last commit, so it is emptied
    // (or rewritten with these entries) only once they are in the ledger's file, after every
    // write asked for before; false when it keeps its entries. A ledger that could not be
    // written is reported like a failed save.
    bool ClearJournal();
    bool RewriteJournal(const std::vector<JournalEntry>& entries);

    // The trade numbers that ever had a delivery mail attempted ("mailed-trades.ledger"),
    // read by LoadAll. The sales of a sold file kept before there was a ledger are taken in.
    TradeLedger& Ledger() { return ledger_; }

    // Waits until every write asked for has been done.
    void WaitForWrites() {
        const Hurry hurry(*this);
        writer_.Run([] {});
        journalWriter_.Run([] {});
    }
    // Runs the call on each thread that writes, for a test that sets conditions on them.
    void OnEachWriter(const std::function<void()>& call) {
        const Hurry hurry(*this);
        writer_.Run(call);
        journalWriter_.Run(call);
    }

    // How long deliveries must have paused before their writes begin, and the longest a
    // write waits for that.
    static constexpr std::chrono::milliseconds kDeliveryPause{150};
    static constexpr std::chrono::milliseconds kLongestDeferral{2000};

  private:
    struct Entry {
        explicit Entry(int columns) : list(columns) {}
        RecordList list;
        bool failureReported = false;  // the writer's alone
        bool unreadable = false;       // set by LoadAll, before any write
    };
    Entry& entry(ListKind kind) { return entries_[static_cast<int>(kind)]; }
    const Text& fileNameOf(ListKind kind) const;
    // On the writer's thread: writes each list to the file of its kind; failed gets the paths
    // not reported yet.
    bool write(const std::vector<std::pair<ListKind, const RecordList*>>& lists,
               std::vector<Text>& failed);
    bool append(const JournalEntry& entry, std::vector<Text>& failed);
    // The report of a write nobody waits for.
    void reportLater(std::vector<Text> failed);
    // A delivery's save asked for and not done yet; started once the writer has begun it.
    struct PendingSave {
        std::vector<std::pair<ListKind, std::optional<RecordList>>> lists;
        bool started = false;
    };
    // While one lives, the writes waiting for deliveries to pause begin at once: someone
    // waits for the writer.
    struct Hurry {
        explicit Hurry(RecordStore& store);
        ~Hurry();
        RecordStore& store;
    };
    // On the files' writer: until deliveries have paused, a hurry, or the longest deferral
    // after asked.
    void waitForPause(std::chrono::steady_clock::time_point asked);
    std::mutex pauseMutex_;
    std::condition_variable pauseChanged_;
    int hurries_ = 0;
    std::chrono::steady_clock::time_point lastEntryAsked_{};
    // Under snapshotMutex_: a list to take a snapshot into; a save not begun yet gives up its
    // snapshot of the kind, which the new one takes the place of.
    RecordList roomFor(ListKind kind);

    Text dataFolder_;
    FailureReport report_;
    Post post_;
    std::array<Entry, kListKinds> entries_;
    JournalFile journal_;
    bool journalFailureReported_ = false;  // the writer's alone
    bool journalUnreadable_ = false;       // set by LoadAll, before any write
    TradeLedger ledger_;
    bool ledgerFailureReported_ = false;  // the journal writer's alone
    // On the journal's writer: the ledger's noted trades into its file, ahead of emptying the
    // journal; false, reported once, when they could not be written.
    bool commitLedger(std::vector<Text>& failed);
    // The entries asked for so far (the owner's thread's), and those appended since the
    // journal was last emptied, each with its number (the writer's): a clear keeps the
    // entries asked for after it, whose sales the files it follows do not hold.
    std::uint64_t entriesAsked_ = 0;
    std::vector<std::pair<std::uint64_t, JournalEntry>> appended_;
    // On the journal's writer: the journal without the entries numbered up to last.
    void dropEntries(std::uint64_t last);
    // On the files' writer: until the entries numbered up to last are appended (or failed).
    void waitForEntries(std::uint64_t last);
    std::mutex snapshotMutex_;
    std::vector<std::shared_ptr<PendingSave>> pending_;
    std::mutex entriesMutex_;
    std::condition_variable entriesChanged_;
    std::uint64_t entriesDone_ = 0;
    // The journal has a writer of its own, so that a mail waits for its sale's entry and not
    // for the files of the delivery before. They end last, first the files' one: it doing
    // every write still asked for while the rest is there, and asking the journal's.
    RecordWriter journalWriter_;
    RecordWriter writer_;
};

}  // namespace qelt
