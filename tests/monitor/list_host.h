#pragma once
// A MonitorHost over plain lists whose steps run at once on the calling thread, guarded by one
// lock: the worker's logic without a window.

#include <memory>
#include <mutex>

#include "delivery/monitor_host.h"
#include "platform/base/codepage.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {

class ListHost : public MonitorHost, public RecordWrites {
  public:
    ListHost() { restartLedger(folder.file("mailed-trades.ledger")); }
    void RunOnUi(const std::function<void(WindowSide&)>& step) override {
        std::lock_guard lock(mutex);
        ++steps;
        RunStep(step, {monitor,
                       products,
                       sold,
                       unserved,
                       *this,
                       *ledger,
                       {history, separator, mode, account, provider}});
    }
    // The writes are counted, not done; the journal is a list.
    void SaveLater(std::initializer_list<ListKind> order, AfterSave after) override {
        ++saves;
        lastOrder.assign(order);
        if (onSave) onSave();
        // As the record store does it, once the files are written: the journal's trades go
        // into the ledger's file first. A disk with room for the journal alone writes neither.
        if (after == AfterSave::ClearJournal && !savesFail && ledger->Commit()) journal.clear();
    }
    std::future<bool> AppendLater(const JournalEntry& entry) override {
        if (!journalFails) journal.push_back(entry);
        std::promise<bool> durable;
        durable.set_value(!journalFails);
        return durable.get_future();
    }
    TradeLedger& Ledger() override { return *ledger; }
    // The ledger as a start of the program reads it from this file: whatever was noted in
    // memory only is gone.
    void restartLedger(const Text& path) {
        ledger = std::make_unique<TradeLedger>(path);
        ledger->Load();
    }

    void addProduct(const Text& identifier, const Text& content, const Text& price) {
        const int row = products.AddRow();
        products.WriteCell(row, ProductColumn::Number, toText(row + 1));
        products.WriteCell(row, ProductColumn::Identifier, identifier);
        products.WriteCell(row, ProductColumn::Content, content);
        products.WriteCell(row, ProductColumn::Price, price);
    }

    std::recursive_mutex mutex;
    RecordList monitor{kMonitorListColumns};
    RecordList products{kProductListColumns};
    RecordList sold{kSoldListColumns};
    RecordList unserved{kUnservedListColumns};
    bool history = false;
    Text separator = "|";
    Text mode;
    Text account = "seller";
    Text provider = "@example.com";
    int steps = 0;  // the hops to the window's thread
    int saves = 0;
    std::vector<ListKind> lastOrder;
    std::vector<JournalEntry> journal;
    bool journalFails = false;
    bool savesFail = false;  // a disk with room for the journal alone
    TempFolder folder;
    std::unique_ptr<TradeLedger> ledger;
    std::function<void()> onSave;  // as a save is asked for
};

}  // namespace qelt::test
