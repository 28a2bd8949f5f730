#pragma once
// A MonitorHost over the lists in their real files, loaded as a start loads them; its steps run
// at once on the calling thread, one at a time.

#include <mutex>

#include "delivery/monitor_host.h"
#include "records/record_store.h"

namespace qelt::test {

struct StoreHost : MonitorHost {
    explicit StoreHost(const Text& folder, bool historyChecked = false)
        : store(folder, {}), history(historyChecked) {
        store.LoadAll();
    }
    void RunOnUi(const std::function<void(WindowSide&)>& step) override {
        std::lock_guard lock(mutex);
        RunStep(step, {store.List(ListKind::Monitor),
                       store.List(ListKind::Products),
                       store.List(ListKind::Sold),
                       store.List(ListKind::Unserved),
                       store,
                       store.Ledger(),
                       {history, "|", {}, "seller", "@example.com"}});
    }
    TradeLedger& Ledger() override { return store.Ledger(); }
    std::recursive_mutex mutex;
    RecordStore store;
    bool history;
};

}  // namespace qelt::test
