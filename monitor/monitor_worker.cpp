#include "monitor/monitor_worker.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "delivery/mail_lanes.h"
#include "health/shop_health.h"
#include "monitor/scan_health.h"
#include "monitor/seen_trades.h"
#include "monitor/unserved_service.h"
#include "page/unread_payments.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "text/extract.h"
#include "unserved/unserved_rows.h"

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

// Inside a step: appends the monitor row for a record and returns its identity. The row has no
// status yet.
RowId addMonitorRow(RecordList& monitor, const PaymentRecord& record, PruneScope& unpruned) {
    const int row = monitor.AddRow();
    monitor.WriteCell(row, MonitorColumn::Number, toText(row + 1));
    monitor.WriteCell(row, MonitorColumn::TradeNumber, record.tradeNumber);
    monitor.WriteCell(row, MonitorColumn::Time, record.time);
    monitor.WriteCell(row, MonitorColumn::Memo, record.memo);
    monitor.WriteCell(row, MonitorColumn::Amount, record.amount);
    const RowId id = monitor.IdOf(row);
    unpruned.added.push_back(id);
    return id;
}

void prune(MonitorHost& host, PruneScope& unpruned) {
    if (!unpruned.Pending()) return;
    host.RunOnUi([&](WindowSide& side) { pruneIn(side.MonitorList(), unpruned); });
}

// Whether a record no delivery took up prunes the monitor list.
enum class PruneAfter { EveryRecord, DeliveryOnly };

// One record in at most two steps on the window's thread, each a wait for that thread: inside
// the first, `deliver` judges the record and, when it says so, the record's monitor row and the
// first part of its delivery follow; the mail goes out off that thread, and its outcome comes
// inside the second step. The prune comes with the record's last step. With mail lanes the
// mail and the second step are the lane's, and the worker goes on with the next record (the
// row of a mail under way has its status, so no prune is left for that step).
void handleRecord(WorkerContext& context, DeliveryContext& delivery, const PaymentRecord& record,
                  PruneScope& unpruned, PruneAfter after,
                  const std::function<bool(WindowSide&)>& deliver) {
    std::shared_ptr<PaymentDelivery> run;
    context.host.RunOnUi([&](WindowSide& side) {
        if (deliver(side)) {
            run = std::make_shared<PaymentDelivery>(
                side, record, addMonitorRow(side.MonitorList(), record, unpruned), delivery);
        }
        if (run ? run->Ended() : after == PruneAfter::EveryRecord)
            pruneIn(side.MonitorList(), unpruned);
    });
    if (!run) return;
    if (!run->Ended() && context.lanes) {
        FinishOnLane(std::move(run), *context.lanes, context.host);
        return;
    }
    if (!run->Ended()) {
        run->Send();
        context.host.RunOnUi([&](WindowSide& side) {
            run->Finish(side);
            pruneIn(side.MonitorList(), unpruned);
        });
    }
    run->Report();
}

// Before a record's first step, with mail lanes: a lane for its mail, should it need one.
// While every lane holds a mail the server keeps waiting, the wait ends when the next scan is
// due (none: when a lane is free), and the records left are read again by that scan: the page
// is read on time, and no record overtakes one paid before it. False then, or once stopped.
bool laneFor(WorkerContext& context,
             std::optional<std::chrono::steady_clock::time_point> until = std::nullopt) {
    return !context.lanes || context.lanes->WaitForLane(context.stop, until);
}

// Inside a step: whether a run decided the trade already. A settled 待处理 row is decided; an
// open one is too, unless the start delivers what is listed again (the history option, the
// service): its payment is then tried with the parts the row holds.
bool decided(WindowSide& side, std::string_view tradeNumber, bool openRowsAgain) {
    if (side.Ledger().Knows(tradeNumber)) return true;
    const RecordList& unserved = side.UnservedList();
    if (openRowsAgain) {
        const int row = FindAnyUnserved(unserved, tradeNumber);
        return row >= 0 && !IsOpenUnserved(unserved, row);
    }
    return FindAnyUnserved(unserved, tradeNumber) >= 0;
}

// A memo as a cell can hold it: no line breaks (they would end the row in its file).
Text plainMemo(std::string_view memo) {
    Text cell(memo);
    for (char& c : cell) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    return cell;
}

// Inside a step: the payment listed in 待处理 with the reason, not delivered.
void listUnserved(WindowSide& side, const PaymentRecord& record, UnservedReason reason,
                  std::string_view detail) {
    const MemoParts parts = ParseMemo(record.memo, side.Separator(), side.ModeText());
    NoteUnserved(side.UnservedList(),
                 {record.tradeNumber, plainMemo(record.time), plainMemo(record.memo),
                  plainMemo(record.amount), plainMemo(parts.identifier), plainMemo(parts.qqNumber)},
                 reason, detail);
}

// One read of the record page as the worker takes it: the records, the matches left out
// (markup or line breaks in a field), and the payments that came and went unseen, told.
struct ScanRead {
    bool read = false;
    std::vector<PaymentRecord> records;
    std::vector<PaymentRecord> leftOut;
    int statedTotal = -1;  // none stated
};

Text lastReadPath(MonitorHost& host) {
    const Text& ledger = host.Ledger().Path();
    if (ledger.empty()) return {};
    return Text(platform::parentFolder(ledger)) + "/" + Text(kLastReadName);
}

class PageReader {
  public:
    PageReader(WorkerContext& context, RegexMatcher& matcher)
        : context_(context), matcher_(matcher), unread_(lastReadPath(context.host)) {}

    ScanRead Read() {
        RecordPageRead page = ReadRecordPage(context_, matcher_);
        ScanRead scan;
        scan.leftOut = std::move(page.leftOut);
        if (page.page.empty()) return scan;
        scan.read = true;
        scan.records = std::move(page.records);
        scan.statedTotal = StatesRecordTotal(page.page) ? StatedRecordTotal(page.page) : -1;
        Text since;
        const int unread =
            unread_.Observe(scan.statedTotal, readListedTradeNumbers(rowMatcher_, page.page),
                            toText(currentTime()), since);
        if (unread > 0 && context_.health) context_.health->PaymentsUnread(unread, since);
        return scan;
    }
    // The last read is decided: what it listed is no longer unread, should it leave the page.
    void Decided() { unread_.Commit(); }

  private:
    WorkerContext& context_;
    RegexMatcher& matcher_;
    // The rows of both kinds are read with a matcher of their own: the worker's keeps its
    // pattern compiled.
    RegexMatcher rowMatcher_;
    UnreadWatch unread_;
};

// The trade numbers of a read, records and matches left out alike.
std::vector<Text> tradesOf(const ScanRead& scan) {
    std::vector<Text> trades;
    for (const auto* list : {&scan.records, &scan.leftOut}) {
        for (const PaymentRecord& record : *list) {
            if (isTradeNumber(record.tradeNumber)) trades.push_back(record.tradeNumber);
        }
    }
    return trades;
}

// The first read of a folder without an account: what it lists, and no run decided, is the
// payments listed before; the account is kept from here on.
void startAccount(WorkerContext& context, const std::vector<Text>& listed) {
    TradeLedger& ledger = context.host.Ledger();
    if (ledger.KeepsAccount()) return;
    std::vector<Text> before;
    context.host.RunOnUi([&](WindowSide& side) {
        for (const Text& trade : listed) {
            if (!decided(side, trade, false)) before.push_back(trade);
        }
    });
    ledger.StartAccount(before);
    // On the disk before any payment is judged new against it.
    ledger.Commit();
}

// The first read of a start with the history option, on a folder without an account: what the
// history pass leaves alone by the page's own rule (a payment in the monitor list, or whose
// memo holds no separator) is listed before, and on a folder of a version before the account
// everything listed is. Taken before any delivery, so that no kill can leave a delivery made
// without the account, and what is paid meanwhile is new.
void beginAccount(WorkerContext& context, const ScanRead& scan) {
    TradeLedger& ledger = context.host.Ledger();
    if (ledger.KeepsAccount()) return;
    if (ledger.HoldsTrades()) {
        startAccount(context, tradesOf(scan));
        return;
    }
    std::vector<Text> leftAlone;
    context.host.RunOnUi([&](WindowSide& side) {
        for (const PaymentRecord& record : scan.records) {
            if (side.MonitorList().FindRow(MonitorColumn::TradeNumber, record.tradeNumber) >= 0 ||
                findText(record.memo, side.Separator()) == -1) {
                leftAlone.push_back(record.tradeNumber);
            }
        }
    });
    for (const PaymentRecord& record : scan.leftOut) {
        if (isTradeNumber(record.tradeNumber)) leftAlone.push_back(record.tradeNumber);
    }
    startAccount(context, leftAlone);
}

// The matches left out of a read that no run decided: each listed in 待处理, never delivered.
void listLeftOut(WorkerContext& context, const std::vector<PaymentRecord>& leftOut,
                 SeenTrades& seen) {
    // Most reads leave nothing out: no step for them.
    if (leftOut.empty()) return;
    bool changed = false;
    context.host.RunOnUi([&](WindowSide& side) {
        for (const PaymentRecord& record : leftOut) {
            // A trade number not digits is buyer text laid out like a record, not a payment.
            if (!isTradeNumber(record.tradeNumber) || seen.Contains(record.tradeNumber)) continue;
            seen.Add(record.tradeNumber, side.Separator());
            if (decided(side, record.tradeNumber, false)) continue;
            listUnserved(side, record, UnservedReason::UnreadableMemo,
                         GBK("备注含有无法识别的字符"));
            changed = true;
        }
        if (changed) side.SaveLists({ListKind::Unserved});
    });
}

// The first read of a start: the records no run decided, paid while monitoring was off, are
// delivered or listed in 待处理 as the start's rule says; the others are taken as seen.
void catchUp(WorkerContext& context, DeliveryContext& delivery, const ScanRead& scan, bool deliver,
             SeenTrades& seen, PruneScope& unpruned) {
    bool listed = false;
    for (std::size_t i = 0; i < scan.records.size() && !(i > 0 && context.stop.Raised()); ++i) {
        const PaymentRecord& record = scan.records[i];
        if (seen.Contains(record.tradeNumber)) continue;
        if (!laneFor(context)) break;
        handleRecord(context, delivery, record, unpruned, PruneAfter::DeliveryOnly,
                     [&](WindowSide& side) {
                         seen.Add(record.tradeNumber, side.Separator());
                         if (decided(side, record.tradeNumber, deliver)) return false;
                         if (deliver) return true;
                         listUnserved(side, record, UnservedReason::PaidWhileStopped, {});
                         listed = true;
                         return false;
                     });
    }
    // One write for the rows a burst listed, also when a stop cut the read short.
    if (listed)
        context.host.RunOnUi([](WindowSide& side) { side.SaveLists({ListKind::Unserved}); });
}

}  // namespace

DeliveryContext DeliveryContextOf(WorkerContext& context) {
    return {context.host,          context.mail,           context.buyerMailSuffix,
            context.templates,     context.health,         context.clock,
            &context.reservations, &context.salesUnderWay, context.lanes};
}

void PruneMonitorList(RecordList& monitor) {
    for (int row = monitor.RowCount() - 1; row >= 0; --row) {
        if (monitor.ReadCell(row, MonitorColumn::Status).empty()) monitor.DeleteRow(row);
    }
}

namespace {

// The history pass; what it handled is taken into seen, so that the first read after it does
// not try the same payments again.
void historyPass(WorkerContext& context, DeliveryContext& delivery, RegexMatcher& matcher,
                 SeenTrades& seen) {
    MonitorHost& host = context.host;
    PruneScope unpruned;
    if (context.stop.Raised()) return;
    PageReader reader(context, matcher);
    const ScanRead first = reader.Read();
    if (first.read) beginAccount(context, first);
    const int passes = HistoryPassCountOf(first.statedTotal);
    for (int pass = 0; pass < passes; ++pass) {
        if (context.stop.Raised()) return;
        const ScanRead scan = reader.Read();
        if (host.Ledger().KeepsAccount()) listLeftOut(context, scan.leftOut, seen);
        if (!scan.read) continue;
        beginAccount(context, scan);
        // Every payment no run decided is delivered (the memo's trouble told in 待处理). A
        // trade with a mail is shown again in a monitor list the seller cleared, with that
        // mail's status (the delivery stops at the ledger).
        const std::vector<PaymentRecord>& records = scan.records;
        for (std::size_t next = 0; next < records.size(); ++next) {
            if (next > 0 && context.stop.Raised()) return;
            const PaymentRecord& record = records[next];
            if (!laneFor(context)) return;
            handleRecord(context, delivery, record, unpruned, PruneAfter::EveryRecord,
                         [&](WindowSide& side) {
                             seen.Add(record.tradeNumber, side.Separator());
                             const bool handled =
                                 side.MonitorList().FindRow(MonitorColumn::TradeNumber,
                                                            record.tradeNumber) >= 0 ||
                                 (decided(side, record.tradeNumber, true) &&
                                  side.Ledger().Find(record.tradeNumber) == TradeMail::None);
                             return !handled;
                         });
        }
        reader.Decided();
    }
}

}  // namespace

void MonitorWorker(WorkerContext& context) {
    MonitorHost& host = context.host;
    if (context.waitForPrevious) context.waitForPrevious();
    if (context.stop.Raised()) return;
    const MonitoringSpan monitoring(context);
    StartUnserved(context);

    // Made before the lanes, so that it outlives the mails under way on them; the lanes wait
    // for those as the worker returns.
    DeliveryContext delivery = DeliveryContextOf(context);
    std::optional<MailLanes> lanes;
    if (context.mailsAtOnce > 1) {
        lanes.emplace(context.mailsAtOnce);
        delivery.lanes = context.lanes = &*lanes;
        context.laneDelivery = &delivery;
    }
    struct LanesEnd {
        WorkerContext& context;
        ~LanesEnd() {
            context.lanes = nullptr;
            context.laneDelivery = nullptr;
        }
    } lanesEnd{context};

    RegexMatcher matcher;
    bool history = false;
    host.RunOnUi([&](WindowSide& side) { history = side.HistoryChecked(); });
    SeenTrades seen;
    if (history) historyPass(context, delivery, matcher, seen);
    const bool deliverMissed = context.missed == MissedPayments::Deliver ||
                               (context.missed == MissedPayments::FollowHistoryOption && history);

    bool caughtUp = false;
    PruneScope unpruned;
    PageReader reader(context, matcher);
    while (!context.stop.Raised()) {
        // The waits count from the start of a read, so that mails that keep the worker a while
        // do not push the next read back.
        const auto readAt = std::chrono::steady_clock::now();
        const ScanRead scan = reader.Read();
        if (host.Ledger().KeepsAccount()) listLeftOut(context, scan.leftOut, seen);
        if (!caughtUp) {
            // A fetch that failed lists nothing; the next one that succeeds is the first read.
            if (!scan.read) {
                if (!WaitForNextScan(context, readAt)) return;
                continue;
            }
            caughtUp = true;
            if (!host.Ledger().KeepsAccount()) {
                // A new data folder: the payments listed now are not delivered.
                startAccount(context, tradesOf(scan));
                host.RunOnUi([&](WindowSide& side) {
                    for (const Text& trade : tradesOf(scan))
                        seen.Add(trade, side.Separator());
                });
            } else {
                catchUp(context, delivery, scan, deliverMissed, seen, unpruned);
                if (context.stop.Raised()) return;
            }
            reader.Decided();
            // The first scan follows at once.
            continue;
        }
        const auto due = readAt + PaceOf(context.pollAmount, context.pollUnit);
        bool allTaken = true;
        const std::vector<PaymentRecord>& records = scan.records;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0 && context.stop.Raised()) return;
            const PaymentRecord& record = records[i];
            if (seen.Contains(record.tradeNumber)) {
                prune(host, unpruned);
                continue;
            }
            if (!laneFor(context, due)) {
                allTaken = false;
                break;
            }
            handleRecord(context, delivery, record, unpruned, PruneAfter::EveryRecord,
                         [&](WindowSide& side) {
                             seen.Add(record.tradeNumber, side.Separator());
                             return !decided(side, record.tradeNumber, false);
                         });
        }
        // A read whose records wait for the next one is not decided yet: what it listed stays
        // unread until a read takes it.
        if (allTaken) reader.Decided();
        if (!WaitForNextScan(context, readAt)) return;
    }
}

}  // namespace qelt
