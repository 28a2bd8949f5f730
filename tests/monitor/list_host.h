#pragma once
// A MonitorHost over plain lists whose steps run at once on the calling thread, guarded by one
// lock: the worker's logic without a window.

#include <memory>
#include <mutex>

#include "monitor/monitor_host.h"
#include "platform/base/codepage.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {

class ListHost : public MonitorHost {
  public:
    ListHost() { restartLedger(folder.file("mailed-trades.ledger")); }
    void RunOnUi(const std::function<void()>& step) override {
        std::lock_guard lock(mutex);
        step();
    }
    RecordList& MonitorList() override { return monitor; }
    RecordList& ProductList() override { return products; }
    RecordList& SoldList() override { return sold; }
    bool HistoryChecked() override { return history; }
    Text Separator() override { return separator; }
    Text ModeText() override { return mode; }
    Text MailAccount() override { return account; }
    Text MailProvider() override { return provider; }
    bool SaveLists(std::initializer_list<ListKind> order) override {
        ++saves;
        lastOrder.assign(order);
        return !savesFail;
    }
    bool AppendToJournal(const JournalEntry& entry) override {
        if (journalFails) return false;
        journal.push_back(entry);
        return true;
    }
    // As the record store does it: the journal's trades go into the ledger's file first.
    void ClearJournal() override {
        if (ledger->Commit()) journal.clear();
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
    RecordList monitor{5};
    RecordList products{3};
    RecordList sold{6};
    bool history = false;
    Text separator = "|";
    Text mode;
    Text account = "seller";
    Text provider = "@example.com";
    int saves = 0;
    std::vector<ListKind> lastOrder;
    std::vector<JournalEntry> journal;
    bool journalFails = false;
    bool savesFail = false;  // a disk with room for the journal alone
    TempFolder folder;
    std::unique_ptr<TradeLedger> ledger;
};

}  // namespace qelt::test
