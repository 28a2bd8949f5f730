#pragma once
// The worker's side of the 待处理 list: the automatic tries of refused mails, the deliveries
// a restock allows, and the seller's requests (monitor/unserved_desk.h), all on the one thread
// that mails.

#include <chrono>
#include <optional>

#include "monitor/worker_context.h"

namespace qelt {

// After a crash: each open row brought in line with the ledger (settled once its mail went
// out, 待确认 once it may have), and the sales whose mail may have gone out that are in no
// row yet listed as 待确认. Run where no delivery is under way.
void ReconcileUnserved(WorkerContext& context);
// Once per start of the data folder (the desk keeps the flag; each time without one), before
// the first delivery: ReconcileUnserved, then the payments waiting for stock that is there
// now (a restock cut short) delivered.
void StartUnserved(WorkerContext& context);
// The mails whose automatic try is due now, each a delivery as a first one is.
void RunDueRetries(WorkerContext& context);
// The wait between two scans: the seller's requests served as they come, the due tries
// made; false when the stop request was raised. from: when the last read began (none: now);
// the next is due NextScanWait after it.
bool WaitForNextScan(WorkerContext& context,
                     std::optional<std::chrono::steady_clock::time_point> from = std::nullopt);
// The length of the next wait between two scans: the pace (10 seconds), lengthened by a part
// of pollJitterMs drawn anew each time, and never by more than three tenths of the pace.
std::chrono::milliseconds NextScanWait(WorkerContext& context);

}  // namespace qelt
