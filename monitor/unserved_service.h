#pragma once
// The worker's side of the 待处理 list: the automatic tries of refused mails, the deliveries
// a restock allows, and the seller's requests (monitor/unserved_desk.h), all on the one thread
// that mails.

#include "monitor/monitor_worker.h"

namespace qelt {

// Lists, as 待确认, the sales whose mail may have gone out and that are in no row yet (a start
// after a crash in the middle of a mail). Run where no delivery is under way.
void ReconcileUnserved(WorkerContext& context);
// The mails whose automatic try is due now, each a delivery as a first one is.
void RunDueRetries(WorkerContext& context);
// The wait between two scans: the seller's requests served as they come, the due tries
// made; false when the stop request was raised.
bool WaitForNextScan(WorkerContext& context);

}  // namespace qelt
