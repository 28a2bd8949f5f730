#include "monitor/monitor_worker.h"

#include "platform/base/codepage.h"
#include "text/extract.h"

namespace qelt {

namespace {

// Appends the monitor row for a record and returns its identity.
RowId addMonitorRow(MonitorHost& host, const PaymentRecord& record) {
    RowId id = kNoRow;
    host.RunOnUi([&] {
        RecordList& monitor = host.MonitorList();
        const int row = monitor.AddRow();
        monitor.WriteCell(row, MonitorColumn::Number, toText(row + 1));
        monitor.WriteCell(row, MonitorColumn::TradeNumber, record.tradeNumber);
        monitor.WriteCell(row, MonitorColumn::Time, record.time);
        monitor.WriteCell(row, MonitorColumn::Memo, record.memo);
        monitor.WriteCell(row, MonitorColumn::Amount, record.amount);
        id = monitor.IdOf(row);
    });
    return id;
}

void prune(MonitorHost& host) {
    host.RunOnUi([&] { PruneMonitorList(host.MonitorList()); });
}

Text separator(MonitorHost& host) {
    Text text;
    host.RunOnUi([&] { text = host.Separator(); });
    return text;
}

// False for a failed fetch (no page at all), which leaves seen as it was.
bool takeBaseline(RegexMatcher& matcher, const Text& page, MonitorHost& host, Text& seen) {
    if (page.empty()) return false;
    for (const PaymentRecord& record : readPaymentRecords(matcher, page))
        seen += record.tradeNumber + separator(host);
    return true;
}

DeliveryContext deliveryContext(WorkerContext& context) {
    return {context.host, context.mail, context.buyerMailSuffix, context.templates};
}

}  // namespace

void PruneMonitorList(RecordList& monitor) {
    for (int row = monitor.RowCount() - 1; row >= 0; --row) {
        if (monitor.ReadCell(row, MonitorColumn::Status).empty()) monitor.DeleteRow(row);
    }
}

void HistoryPass(WorkerContext& context, RegexMatcher& matcher) {
    MonitorHost& host = context.host;
    DeliveryContext delivery = deliveryContext(context);
    if (context.stop.Raised()) return;
    const int passes = HistoryPassCount(context.page.Fetch(context.stop));
    for (int pass = 0; pass < passes; ++pass) {
        if (context.stop.Raised()) return;
        const std::vector<PaymentRecord> records =
            readPaymentRecords(matcher, context.page.Fetch(context.stop));
        for (const PaymentRecord& record : records) {
            if (context.stop.Raised()) return;
            bool handled = false;
            host.RunOnUi([&] {
                handled = host.MonitorList().FindRow(MonitorColumn::TradeNumber,
                                                     record.tradeNumber) >= 0 ||
                          findText(record.memo, host.Separator()) == -1;
            });
            if (!handled) DeliverRecord(record, addMonitorRow(host, record), delivery);
            prune(host);
        }
    }
}

void MonitorWorker(WorkerContext& context) {
    MonitorHost& host = context.host;
    if (context.waitForPrevious) context.waitForPrevious();
    if (context.stop.Raised()) return;

    RegexMatcher matcher;
    bool history = false;
    host.RunOnUi([&] { history = host.HistoryChecked(); });
    if (history) HistoryPass(context, matcher);

    Text seen;
    bool baselineTaken = false;
    DeliveryContext delivery = deliveryContext(context);
    while (!context.stop.Raised()) {
        const Text page = context.page.Fetch(context.stop);
        if (!baselineTaken) {
            // The payments listed when monitoring starts are not delivered. A fetch that failed
            // lists none and is no baseline: the next one that succeeds is.
            baselineTaken = takeBaseline(matcher, page, host, seen);
            // The first scan follows at once; after a failure the next try waits its turn.
            if (!baselineTaken && !PacedWait(context.pollAmount, context.pollUnit, context.stop))
                return;
            continue;
        }
        const std::vector<PaymentRecord> records = readPaymentRecords(matcher, page);
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0 && context.stop.Raised()) return;
            const PaymentRecord& record = records[i];
            if (findText(seen, record.tradeNumber) == -1) {
                seen += record.tradeNumber + separator(host);
                DeliverRecord(record, addMonitorRow(host, record), delivery);
            }
            prune(host);
        }
        if (!PacedWait(context.pollAmount, context.pollUnit, context.stop)) return;
    }
}

}  // namespace qelt
