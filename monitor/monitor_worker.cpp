#include "monitor/monitor_worker.h"

#include <string_view>
#include <unordered_set>

#include "monitor/scan_health.h"
#include "monitor/seen_trades.h"
#include "monitor/unserved_service.h"
#include "platform/base/codepage.h"
#include "text/extract.h"

namespace qelt {

namespace {

// Rows without a status come from the record file at the start and from the worker's own new
// rows alone: the seller neither adds monitor rows nor writes their cells. So a prune looks at
// every row only at first, then at the rows the worker added since the last one; after a
// record that added none it has nothing to remove and is left out, and with it a hop to the
// window's thread and a pass over every row for each record of a long page.
struct PruneScope {
    bool everyRow = true;
    std::vector<RowId> added;
    bool Pending() const { return everyRow || !added.empty(); }
};

// On the window's thread: PruneMonitorList within the scope.
void pruneIn(RecordList& monitor, PruneScope& scope) {
    if (scope.everyRow) {
        PruneMonitorList(monitor);
    } else {
        // Bottom-most first, as PruneMonitorList removes them.
        for (auto id = scope.added.rbegin(); id != scope.added.rend(); ++id) {
            const int row = monitor.IndexOf(*id);
            if (row >= 0 && monitor.ReadCell(row, MonitorColumn::Status).empty()) {
                monitor.DeleteRow(row);
            }
        }
    }
    scope = {false, {}};
}

// Appends the monitor row for a record and returns its identity. The row has no status yet.
RowId addMonitorRow(MonitorHost& host, const PaymentRecord& record, PruneScope& unpruned) {
    RowId id = kNoRow;
    host.RunOnUi([&](WindowSide& side) {
        RecordList& monitor = side.MonitorList();
        const int row = monitor.AddRow();
        monitor.WriteCell(row, MonitorColumn::Number, toText(row + 1));
        monitor.WriteCell(row, MonitorColumn::TradeNumber, record.tradeNumber);
        monitor.WriteCell(row, MonitorColumn::Time, record.time);
        monitor.WriteCell(row, MonitorColumn::Memo, record.memo);
        monitor.WriteCell(row, MonitorColumn::Amount, record.amount);
        id = monitor.IdOf(row);
    });
    unpruned.added.push_back(id);
    return id;
}

void prune(MonitorHost& host, PruneScope& unpruned) {
    if (!unpruned.Pending()) return;
    host.RunOnUi([&](WindowSide& side) { pruneIn(side.MonitorList(), unpruned); });
}

Text separator(MonitorHost& host) {
    Text text;
    host.RunOnUi([&](WindowSide& side) { text = side.Separator(); });
    return text;
}

// False for no record page (a failed fetch, the sign-in page), which leaves seen as it was.
bool takeBaseline(RegexMatcher& matcher, const Text& page, MonitorHost& host, SeenTrades& seen) {
    if (page.empty()) return false;
    const std::vector<PaymentRecord> listed = readPaymentRecords(matcher, page);
    // One reading of the separator for the whole page, as if the seller changed it only after.
    const Text baselineSeparator = listed.empty() ? Text() : separator(host);
    for (const PaymentRecord& record : listed)
        seen.Add(record.tradeNumber, baselineSeparator);
    return true;
}

// From records[next] on, the records a history pass leaves alone, each followed by its prune,
// in one step: next ends at the first record to deliver, or at the end. False when the stop
// request was raised before a record.
bool skipHandled(WorkerContext& context, const std::vector<PaymentRecord>& records,
                 std::size_t& next, PruneScope& unpruned) {
    bool stopped = false;
    context.host.RunOnUi([&](WindowSide& side) {
        RecordList& monitor = side.MonitorList();
        // The trade numbers of the list, once no prune can change it within this step: one
        // pass over the list, not one for each record.
        std::unordered_set<std::string_view> listed;
        bool indexed = false;
        for (; next < records.size(); ++next) {
            if (context.stop.Raised()) {
                stopped = true;
                return;
            }
            const PaymentRecord& record = records[next];
            bool inList = false;
            if (unpruned.Pending()) {
                inList = monitor.FindRow(MonitorColumn::TradeNumber, record.tradeNumber) >= 0;
            } else {
                if (!indexed) {
                    for (int row = 0; row < monitor.RowCount(); ++row)
                        listed.insert(monitor.ReadCell(row, MonitorColumn::TradeNumber));
                    indexed = true;
                }
                inList = listed.contains(record.tradeNumber);
            }
            if (!inList && findText(record.memo, side.Separator()) != -1) return;
            if (unpruned.Pending()) pruneIn(monitor, unpruned);
        }
    });
    return !stopped;
}

}  // namespace

DeliveryContext DeliveryContextOf(WorkerContext& context) {
    return {context.host,      context.mail,   context.buyerMailSuffix,
            context.templates, context.health, context.clock};
}

void PruneMonitorList(RecordList& monitor) {
    for (int row = monitor.RowCount() - 1; row >= 0; --row) {
        if (monitor.ReadCell(row, MonitorColumn::Status).empty()) monitor.DeleteRow(row);
    }
}

void HistoryPass(WorkerContext& context, RegexMatcher& matcher) {
    MonitorHost& host = context.host;
    DeliveryContext delivery = DeliveryContextOf(context);
    PruneScope unpruned;
    if (context.stop.Raised()) return;
    const int passes = HistoryPassCount(ReadRecordPage(context));
    for (int pass = 0; pass < passes; ++pass) {
        if (context.stop.Raised()) return;
        const std::vector<PaymentRecord> records =
            readPaymentRecords(matcher, ReadRecordPage(context));
        for (std::size_t next = 0; next < records.size(); ++next) {
            // A record in the monitor list, or one whose memo holds no separator, is left alone.
            if (!skipHandled(context, records, next, unpruned)) return;
            if (next == records.size()) break;
            const PaymentRecord& record = records[next];
            DeliverRecord(record, addMonitorRow(host, record, unpruned), delivery);
            prune(host, unpruned);
        }
    }
}

void MonitorWorker(WorkerContext& context) {
    MonitorHost& host = context.host;
    if (context.waitForPrevious) context.waitForPrevious();
    if (context.stop.Raised()) return;
    const MonitoringSpan monitoring(context);
    StartUnserved(context);

    RegexMatcher matcher;
    bool history = false;
    host.RunOnUi([&](WindowSide& side) { history = side.HistoryChecked(); });
    if (history) HistoryPass(context, matcher);

    SeenTrades seen;
    bool baselineTaken = false;
    DeliveryContext delivery = DeliveryContextOf(context);
    PruneScope unpruned;
    while (!context.stop.Raised()) {
        const Text page = ReadRecordPage(context);
        if (!baselineTaken) {
            // The payments listed when monitoring starts are not delivered. A fetch that failed
            // lists none and is no baseline: the next one that succeeds is.
            baselineTaken = takeBaseline(matcher, page, host, seen);
            // The first scan follows at once; after a failure the next try waits its turn.
            if (!baselineTaken && !WaitForNextScan(context)) return;
            continue;
        }
        const std::vector<PaymentRecord> records = readPaymentRecords(matcher, page);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0 && context.stop.Raised()) return;
            const PaymentRecord& record = records[i];
            if (!seen.Contains(record.tradeNumber)) {
                seen.Add(record.tradeNumber, separator(host));
                DeliverRecord(record, addMonitorRow(host, record, unpruned), delivery);
            }
            prune(host, unpruned);
        }
        if (!WaitForNextScan(context)) return;
    }
}

}  // namespace qelt
