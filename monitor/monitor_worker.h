#pragma once
// The body of the payment worker: every 10 seconds a fetch of the record page, a monitor row
// and a delivery for each new record, and a prune of the rows for which no mail was attempted.
//
// A record is new when no run has decided it: the ledger (records/trade_ledger.h) knows every
// trade mailed, settled by hand or listed before the program first read the page, and the
// 待处理 list every other one read. So the baseline is what earlier runs read and decided, never
// what the page happens to list at a fetch: only the first read of a new data folder (or of
// one kept before the account) is taken as the payments listed before, as they are.

#include <cstdint>
#include <functional>
#include <vector>

#include "monitor/worker_context.h"

namespace qelt {

// Removes every monitor row whose status is empty; nothing is renumbered.
void PruneMonitorList(RecordList& monitor);

void MonitorWorker(WorkerContext& context);

}  // namespace qelt
