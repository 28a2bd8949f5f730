#include "monitor/unserved_service.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "delivery/delivery_health.h"
#include "delivery/mail_lanes.h"
#include "delivery/memo_parts.h"
#include "delivery/pending_sales.h"
#include "monitor/same_key_mail.h"
#include "monitor/sold_resend.h"
#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "records/list_words.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

std::int64_t now(const WorkerContext& context) {
    return context.clock ? context.clock() : SystemSeconds();
}

// A row's payment as the record page gave it, and the parts of its memo the row holds.
struct RowPayment {
    PaymentRecord record;
    MemoParts parts;
    UnservedReason reason = UnservedReason::NoProduct;
};

// Inside a step: the payment of the trade's open row, if it has one.
std::optional<RowPayment> openPayment(WindowSide& side, std::string_view tradeNumber) {
    RecordList& unserved = side.UnservedList();
    const int row = FindOpenUnserved(unserved, tradeNumber);
    if (row < 0) return std::nullopt;
    const UnservedPayment p = UnservedPaymentOf(unserved, row);
    const std::optional<UnservedReason> reason =
        UnservedReasonOf(unserved.ReadCell(row, UnservedColumn::Reason));
    return RowPayment{{p.tradeNumber, p.time, p.memo, p.amount},
                      {p.identifier, p.qqNumber},
                      reason.value_or(UnservedReason::NoProduct)};
}

DeliveryEnd deliverAgain(WorkerContext& context, const RowPayment& payment) {
    DeliveryContext delivery = DeliveryContextOf(context);
    return DeliverRecord(payment.record, kNoRow, delivery, DeliveryRetry{payment.parts});
}

// An automatic retry whose mail goes out on one of the worker's lanes: its first step here,
// in the order due, its mail and outcome on the lane.
void retryOnLane(WorkerContext& context, const RowPayment& payment) {
    std::shared_ptr<PaymentDelivery> run;
    const Text trade = payment.record.tradeNumber;
    context.host.RunOnUi([&](WindowSide& side) {
        run = std::make_shared<PaymentDelivery>(side, payment.record, kNoRow, *context.laneDelivery,
                                                DeliveryRetry{payment.parts});
        if (!run->Ended()) context.retriesUnderWay.insert(trade);
    });
    if (run->Ended()) {
        run->Report();
        return;
    }
    FinishOnLane(std::move(run), *context.lanes, context.host,
                 [&context, trade](WindowSide&) { context.retriesUnderWay.erase(trade); });
}

// The seller's words for how a delivery of a row ended: the row's reason and detail when it
// is still open.
Text messageOf(WorkerContext& context, DeliveryEnd end, std::string_view tradeNumber) {
    switch (end) {
        case DeliveryEnd::Sent:
            return GBK("已发货");
        case DeliveryEnd::MailedBefore:
        case DeliveryEnd::Handled:
            return GBK(
                "这笔交易已发过邮件，不会再发新的卡密；邮件可能已发出的，请确认已送达或重新发送");
        default:
            break;
    }
    Text message;
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& unserved = side.UnservedList();
        const int row = FindOpenUnserved(unserved, tradeNumber);
        if (row < 0) return;
        message = Text(unserved.ReadCell(row, UnservedColumn::Reason));
        if (const std::string_view detail = unserved.ReadCell(row, UnservedColumn::Detail);
            !detail.empty()) {
            message += GBK("：") + Text(detail);
        }
    });
    return message;
}

UnservedAnswer deliverRow(WorkerContext& context, const UnservedRequest& request) {
    UnservedAnswer answer{request.action, request.tradeNumber, false, {}};
    std::optional<RowPayment> payment;
    bool confirmFirst = false;
    Text refusedCorrection;
    bool underWay = false;
    context.host.RunOnUi([&](WindowSide& side) {
        payment = openPayment(side, request.tradeNumber);
        if (!payment) return;
        underWay = context.retriesUnderWay.contains(request.tradeNumber);
        if (underWay) return;
        confirmFirst = payment->reason == UnservedReason::MayHaveGoneOut;
        if (confirmFirst || request.action != UnservedAction::DeliverCorrected) return;
        // Whichever front end asked: nothing the list cannot hold is kept, and no mail goes to
        // a QQ number QQ never issues. The row's own QQ number again is no correction.
        const bool qqCorrected = request.qqNumber != payment->parts.qqNumber;
        refusedCorrection =
            CorrectionProblem(request.identifier, qqCorrected ? request.qqNumber : Text());
        if (!refusedCorrection.empty()) return;
        RecordList& unserved = side.UnservedList();
        const int row = FindOpenUnserved(unserved, request.tradeNumber);
        if (!request.identifier.empty()) payment->parts.identifier = request.identifier;
        if (!request.qqNumber.empty()) payment->parts.qqNumber = request.qqNumber;
        // Kept, so that a restock or a later try uses the corrections too.
        NoteUnserved(unserved,
                     {payment->record.tradeNumber, payment->record.time, payment->record.memo,
                      payment->record.amount, payment->parts.identifier, payment->parts.qqNumber},
                     payment->reason, unserved.ReadCell(row, UnservedColumn::Detail));
        side.SaveLists({ListKind::Unserved});
    });
    if (!payment) {
        answer.message = GBK("找不到这笔待处理的付款");
        return answer;
    }
    if (underWay) {
        answer.message = GBK("这笔付款的自动重试正在发送，请等它结束后再试");
        return answer;
    }
    if (confirmFirst) {
        answer.message = GBK("这笔付款的邮件可能已发出：请确认已送达，或重新发送同一卡密");
        return answer;
    }
    if (!refusedCorrection.empty()) {
        answer.message = refusedCorrection;
        return answer;
    }
    if (request.action == UnservedAction::DeliverCorrected && request.identifier.empty() &&
        request.qqNumber.empty()) {
        answer.message = GBK("请填写改正的识别符或QQ号");
        return answer;
    }
    const DeliveryEnd end = deliverAgain(context, *payment);
    answer.done = end == DeliveryEnd::Sent;
    answer.delivered = answer.done ? 1 : 0;
    answer.message = messageOf(context, end, request.tradeNumber);
    return answer;
}

// Inside a step: the open 待确认 row of the trade, or -1 with the answer's message set.
int mayHaveGoneOutRow(WindowSide& side, UnservedAnswer& answer) {
    RecordList& unserved = side.UnservedList();
    const int row = FindOpenUnserved(unserved, answer.tradeNumber);
    if (row < 0) {
        answer.message = GBK("找不到这笔待处理的付款");
    } else if (unserved.ReadCell(row, UnservedColumn::Reason) !=
               UnservedReasonText(UnservedReason::MayHaveGoneOut)) {
        answer.message = GBK("只有待确认的付款可以这样处理");
        return -1;
    }
    return row;
}

// Inside a step: the sold row of the trade's sale whose mail may have gone out, or -1.
int saleOf(const RecordList& sold, std::string_view tradeNumber) {
    int found = -1;
    for (int row = sold.FindRow(SoldColumn::TradeNumber, tradeNumber); row >= 0;
         row = sold.FindRow(SoldColumn::TradeNumber, tradeNumber, row + 1)) {
        found = row;
    }
    return found;
}

void writeMonitorStatus(WindowSide& side, std::string_view tradeNumber, const Text& status) {
    RecordList& monitor = side.MonitorList();
    const int row = monitor.FindRow(MonitorColumn::TradeNumber, tradeNumber);
    if (row >= 0) monitor.WriteCell(row, MonitorColumn::Status, status);
}

// Inside a step: the sale is known to have reached the buyer.
// mailedNow: a mail went out just now (a resend); else the seller confirms the mail the sale
// was being sent with, and the sale keeps that mail's time, the day the statistics count it.
void markDelivered(WindowSide& side, int unservedRow, int saleRow, std::string_view how,
                   std::int64_t time, bool mailedNow, const int* salesUnderWay) {
    const Text trade(side.UnservedList().ReadCell(unservedRow, UnservedColumn::TradeNumber));
    if (saleRow >= 0) {
        const SoldStatus was =
            ReadSoldStatus(side.SoldList().ReadCell(saleRow, SoldColumn::Status));
        const Text sentAt = !mailedNow && was.state == SoldState::BeingSent && !was.time.empty()
                                ? Text(was.time)
                                : toText(currentTime());
        side.SoldList().WriteCell(saleRow, SoldColumn::Status, SaleSentMark() + sentAt);
    }
    side.Ledger().Note(trade, TradeMail::Sent);
    writeMonitorStatus(side, trade, PaymentSentWord());
    SettleUnserved(side.UnservedList(), unservedRow, how, time);
    // The ledger's file takes the trade as sent once the files are written.
    side.SaveLists({ListKind::Sold, ListKind::Monitor, ListKind::Unserved},
                   JournalAfterOutcome(salesUnderWay));
}

UnservedAnswer markHandled(WorkerContext& context, const UnservedRequest& request) {
    UnservedAnswer answer{request.action, request.tradeNumber, false, {}};
    const std::int64_t time = now(context);
    std::future<bool> journaled;
    context.host.RunOnUi([&](WindowSide& side) {
        RecordList& unserved = side.UnservedList();
        const int row = FindOpenUnserved(unserved, request.tradeNumber);
        if (row < 0) {
            answer.message = GBK("找不到这笔待处理的付款");
            return;
        }
        if (request.action == UnservedAction::MarkHandled) {
            // The ledger, not the row, keeps the payment from any later delivery: a history
            // pass lists it again whatever became of the list's file. Under way as a sale is
            // until the ledger holds it, so that no mail's outcome empties the journal before.
            journaled = side.AppendToJournal(SaleHandledEntry(request.tradeNumber));
            ++context.salesUnderWay;
            return;
        }
        if (mayHaveGoneOutRow(side, answer) < 0) return;
        markDelivered(side, row, saleOf(side.SoldList(), request.tradeNumber), GBK("已确认送达"),
                      time, /*mailedNow=*/false, &context.salesUnderWay);
        answer.message = GBK("已确认送达");
        answer.done = true;
    });
    if (!journaled.valid()) return answer;
    if (!journaled.get()) {
        context.host.RunOnUi([&](WindowSide&) { --context.salesUnderWay; });
        answer.message = GBK("处理记录无法写入磁盘，未标记为已处理");
        return answer;
    }
    context.host.Ledger().Note(request.tradeNumber, TradeMail::Handled);
    context.host.RunOnUi([&](WindowSide& side) {
        --context.salesUnderWay;
        RecordList& unserved = side.UnservedList();
        if (const int row = FindOpenUnserved(unserved, request.tradeNumber); row >= 0)
            SettleUnserved(unserved, row, GBK("标记已处理"), time);
        // The ledger's file takes the trade as settled once the list is written.
        side.SaveLists({ListKind::Unserved}, JournalAfterOutcome(&context.salesUnderWay));
    });
    answer.done = true;
    answer.message = GBK("已标记为已处理");
    return answer;
}

// The same key to the same buyer, never a new one: the sale's sold row says which.
UnservedAnswer resendSame(WorkerContext& context, const UnservedRequest& request) {
    UnservedAnswer answer{request.action, request.tradeNumber, false, {}};
    std::optional<SameKeyMail> mail;
    context.host.RunOnUi([&](WindowSide& side) {
        if (mayHaveGoneOutRow(side, answer) < 0) return;
        const int sale = saleOf(side.SoldList(), request.tradeNumber);
        if (sale < 0) {
            answer.message = GBK("已售出的商品中没有这笔交易，无法重新发送同一卡密");
            return;
        }
        mail = ReadSameKeyMail(side, sale, request.tradeNumber, context.buyerMailSuffix);
    });
    if (!mail) return answer;
    const std::optional<MailResult> sent = SendSameKeyMail(context, *mail, answer.message);
    if (!sent) return answer;
    const MailResult& mailed = *sent;
    const std::int64_t time = now(context);
    context.host.RunOnUi([&](WindowSide& side) {
        RecordList& unserved = side.UnservedList();
        const int row = FindOpenUnserved(unserved, request.tradeNumber);
        if (row < 0) return;
        if (mailed.outcome == MailOutcome::Sent) {
            side.AppendToJournal(
                SaleSentEntry(request.tradeNumber, SaleSentMark() + toText(currentTime())));
            markDelivered(side, row, saleOf(side.SoldList(), request.tradeNumber),
                          GBK("已重新发送"), time, /*mailedNow=*/true, &context.salesUnderWay);
            answer.done = true;
            answer.message = GBK("已重新发送同一卡密");
            return;
        }
        const Text detail = (mailed.outcome == MailOutcome::Refused ? GBK("重新发送失败：")
                                                                    : GBK("重新发送结果不明：")) +
                            mailed.error;
        NoteUnserved(unserved, UnservedPaymentOf(unserved, row), UnservedReason::MayHaveGoneOut,
                     detail);
        CountMailTry(unserved, row, time, false);
        side.SaveLists({ListKind::Unserved});
        answer.message = detail;
    });
    return answer;
}

// The payments waiting for stock of the identifier at the price, in the order they were paid
// (by the trade number among payments of the same minute).
std::vector<RowPayment> waitingFor(WorkerContext& context, const Text& identifier,
                                   const Text& price) {
    std::vector<RowPayment> waiting;
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& unserved = side.UnservedList();
        for (int row = 0; row < unserved.RowCount(); ++row) {
            if (!WaitsForStock(unserved, row) ||
                unserved.ReadCell(row, UnservedColumn::Identifier) != identifier ||
                unserved.ReadCell(row, UnservedColumn::Amount) != price) {
                continue;
            }
            waiting.push_back(
                *openPayment(side, unserved.ReadCell(row, UnservedColumn::TradeNumber)));
        }
    });
    // The record page gives the time to the minute, and a scan lists the newest payment first,
    // so the list's order among payments of the same minute is no guide. The trade number is:
    // it begins with the payment's date and time and grows with each payment.
    std::sort(waiting.begin(), waiting.end(), [](const RowPayment& a, const RowPayment& b) {
        if (a.record.time != b.record.time) return a.record.time < b.record.time;
        return a.record.tradeNumber < b.record.tradeNumber;
    });
    return waiting;
}

// None when the stop request cut it short: the restock is served again by the next worker.
std::optional<UnservedAnswer> restock(WorkerContext& context, const Text& identifier,
                                      const Text& price) {
    UnservedAnswer answer{UnservedAction::RetryNow, {}, false, {}};
    answer.restock = true;
    const std::vector<RowPayment> waiting = waitingFor(context, identifier, price);
    for (const RowPayment& payment : waiting) {
        if (context.stop.Raised()) return std::nullopt;
        const DeliveryEnd end = deliverAgain(context, payment);
        answer.delivered += end == DeliveryEnd::Sent;
        // The stock has run out again: the others wait for the next restock. A refused mail
        // (a server that is down, say) is tried again by itself; the others would only wait
        // out the same refusal, one after another, before the next scan.
        if (end == DeliveryEnd::NoStock || end == DeliveryEnd::Refused) break;
    }
    answer.done = answer.delivered > 0;
    answer.message = GBK("已为") + toText(answer.delivered) + GBK("笔待处理的付款发货");
    if (const auto left = waiting.size() - static_cast<std::size_t>(answer.delivered); left > 0)
        answer.message += GBK("，") + toText(static_cast<int>(left)) + GBK("笔仍在等待");
    return answer;
}

// False when the stop request cut the work short before it was answered.
bool serve(WorkerContext& context, const UnservedDesk::Work& work) {
    if (work.restock) {
        const std::optional<UnservedAnswer> answer = restock(context, work.identifier, work.price);
        if (answer) context.desk->Answer(*answer);
        return answer.has_value();
    }
    switch (work.request.action) {
        case UnservedAction::RetryNow:
        case UnservedAction::DeliverCorrected:
            context.desk->Answer(deliverRow(context, work.request));
            break;
        case UnservedAction::MarkHandled:
        case UnservedAction::ConfirmDelivered:
            context.desk->Answer(markHandled(context, work.request));
            break;
        case UnservedAction::ResendSame:
            context.desk->Answer(resendSame(context, work.request));
            break;
        case UnservedAction::ResendSold:
            // A sale whose mail may have gone out is settled by its 待确认 row's resend.
            context.desk->Answer(SaleAwaitsConfirmation(context, work.request.tradeNumber)
                                     ? resendSame(context, work.request)
                                     : ResendSale(context, work.request));
            break;
    }
    return true;
}

void serveQueued(WorkerContext& context) {
    if (!context.desk) return;
    std::deque<UnservedDesk::Work> works = context.desk->Take();
    // Once stopped, what is left waits on the desk for the next worker, unanswered.
    while (!works.empty() && !context.stop.Raised()) {
        if (!serve(context, works.front())) break;
        works.pop_front();
    }
    context.desk->PutBack(std::move(works));
}

// The payments waiting for a product whose stock is there now (a restock a crash or a stop
// cut short, stock added by another way): each product's restock, no answer (nobody asked).
void restockWaiting(WorkerContext& context) {
    std::vector<std::pair<Text, Text>> products;
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& unserved = side.UnservedList();
        const RecordList& stock = side.ProductList();
        for (int row = 0; row < unserved.RowCount(); ++row) {
            if (!WaitsForStock(unserved, row)) continue;
            std::pair<Text, Text> product{Text(unserved.ReadCell(row, UnservedColumn::Identifier)),
                                          Text(unserved.ReadCell(row, UnservedColumn::Amount))};
            if (std::find(products.begin(), products.end(), product) != products.end()) continue;
            for (int at = stock.FindRow(ProductColumn::Identifier, product.first); at >= 0;
                 at = stock.FindRow(ProductColumn::Identifier, product.first, at + 1)) {
                if (stock.ReadCell(at, ProductColumn::Price) == product.second) {
                    products.push_back(std::move(product));
                    break;
                }
            }
        }
    });
    for (const auto& [identifier, price] : products) {
        if (context.stop.Raised()) return;
        restock(context, identifier, price);
    }
}

}  // namespace

void ReconcileUnserved(WorkerContext& context) {
    const std::int64_t time = now(context);
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& sold = side.SoldList();
        RecordList& unserved = side.UnservedList();
        const RecordList& monitor = side.MonitorList();
        const TradeLedger& ledger = side.Ledger();
        bool changed = false;
        // A retry, a restock or a request that a crash cut short after its mail went out, or
        // may have: the ledger knows, the list's file may not.
        for (int row = 0; row < unserved.RowCount(); ++row) {
            if (!IsOpenUnserved(unserved, row)) continue;
            changed = FollowLedger(unserved, row,
                                   ledger.Find(unserved.ReadCell(row, UnservedColumn::TradeNumber)),
                                   time) ||
                      changed;
        }
        // One walk over the sold list, cell views rather than a search for each cell: the
        // list may hold a million rows, and this step holds the window's thread.
        std::vector<int> beingSent;
        sold.ForEachRow([&](int row, const RecordList::RowView& cells) {
            if (ReadSoldStatus(cells[SoldColumn::Status]).state == SoldState::BeingSent)
                beingSent.push_back(row);
        });
        for (const int row : beingSent) {
            const std::string_view trade = sold.ReadCell(row, SoldColumn::TradeNumber);
            if (ledger.Find(trade) != TradeMail::Unknown || FindAnyUnserved(unserved, trade) >= 0)
                continue;
            UnservedPayment payment{Text(trade),
                                    {},
                                    {},
                                    Text(sold.ReadCell(row, SoldColumn::Amount)),
                                    Text(sold.ReadCell(row, SoldColumn::Identifier)),
                                    {}};
            payment.qqNumber = QqNumberOfRecipient(sold.ReadCell(row, SoldColumn::Recipient),
                                                   context.buyerMailSuffix);
            // The start brought the payment's row back from the journal when the file had none.
            if (const int paid = monitor.FindRow(MonitorColumn::TradeNumber, trade); paid >= 0) {
                payment.time = Text(monitor.ReadCell(paid, MonitorColumn::Time));
                payment.memo = Text(monitor.ReadCell(paid, MonitorColumn::Memo));
            }
            // The mail the program ended in is the row's one try.
            CountMailTry(unserved,
                         NoteUnserved(unserved, payment, UnservedReason::MayHaveGoneOut,
                                      InterruptedMailText()),
                         time, false);
            changed = true;
        }
        // A refused mail whose row a crash kept from the 待处理 file (the lists are written one
        // after another): the start put its key back and left the payment 发送失败, which no
        // later scan takes up again; it waits for its retries as any refusal does.
        std::vector<int> failed;
        monitor.ForEachRow([&](int row, const RecordList::RowView& cells) {
            if (cells[MonitorColumn::Status] == PaymentFailedWord()) failed.push_back(row);
        });
        for (const int row : failed) {
            const std::string_view trade = monitor.ReadCell(row, MonitorColumn::TradeNumber);
            if (ledger.Find(trade) != TradeMail::Refused || FindAnyUnserved(unserved, trade) >= 0)
                continue;
            const Text memo(monitor.ReadCell(row, MonitorColumn::Memo));
            const MemoParts parts = ParseMemo(memo, side.Separator(), side.ModeText());
            const UnservedPayment payment{Text(trade),
                                          Text(monitor.ReadCell(row, MonitorColumn::Time)),
                                          memo,
                                          Text(monitor.ReadCell(row, MonitorColumn::Amount)),
                                          parts.identifier,
                                          parts.qqNumber};
            CountMailTry(
                unserved,
                NoteUnserved(unserved, payment, UnservedReason::MailFailed, RefusalNotKeptText()),
                time, false);
            changed = true;
        }
        if (changed) side.SaveLists({ListKind::Unserved});
    });
}

void StartUnserved(WorkerContext& context) {
    // Each worker's own: the keys of refused mails kept again for their buyers first.
    context.host.RunOnUi([&](WindowSide& side) {
        context.reservations.Rebuild(side.ProductList(), side.UnservedList());
    });
    // Without a desk nobody keeps the flag: each start does it, as a test's worker needs.
    if (context.desk && !context.desk->FirstServe()) return;
    ReconcileUnserved(context);
    restockWaiting(context);
}

void RunDueRetries(WorkerContext& context) {
    std::vector<RowPayment> due;
    const std::int64_t time = now(context);
    std::optional<std::int64_t> next;
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& unserved = side.UnservedList();
        for (int row : DueRetries(unserved, time)) {
            const std::string_view trade = unserved.ReadCell(row, UnservedColumn::TradeNumber);
            if (!context.retriesUnderWay.contains(trade)) due.push_back(*openPayment(side, trade));
        }
        next = NextRetryAfter(unserved, time);
    });
    // Walked again in a minute, or at the first try to come when it comes sooner. A try set
    // after this walk is at least a minute ahead of it (unserved_rows.h), so the next walk
    // comes before it is due.
    context.nextRetryWalk = next && *next > time ? std::min(time + 60, *next) : time + 60;
    for (const RowPayment& payment : due) {
        if (context.stop.Raised()) return;
        if (context.lanes && context.laneDelivery) {
            // Each try on a lane of its own, as a new payment's mail: a server that keeps it
            // waiting holds neither the scans nor the next buyers. One lane is left to the
            // payments the next scan finds; the tries left stay due for the next walk.
            if (context.lanes->Busy() >= context.lanes->Lanes() - 1) return;
            retryOnLane(context, payment);
            continue;
        }
        // A server that is down would refuse each of the others after the same wait; they stay
        // due, for the next round, one try per round, so the scans go on meanwhile.
        if (deliverAgain(context, payment) == DeliveryEnd::Refused) return;
    }
}

std::chrono::milliseconds NextScanWait(WorkerContext& context) {
    const std::chrono::milliseconds pace = PaceOf(context.pollAmount, context.pollUnit);
    // A small part of the wait: at most three tenths of it (a shorter pace, as for a test,
    // lengthened in proportion).
    const long long most = std::min<long long>(context.pollJitterMs, pace.count() * 3 / 10);
    if (most <= 0) return pace;
    std::uniform_int_distribution<long long> part(0, most);
    return pace + std::chrono::milliseconds(part(context.pollJitterDraws));
}

bool WaitForNextScan(WorkerContext& context,
                     std::optional<std::chrono::steady_clock::time_point> from) {
    using std::chrono::steady_clock;
    const std::chrono::milliseconds wait = NextScanWait(context);
    const auto scan = from.value_or(steady_clock::now()) + wait;
    for (;;) {
        serveQueued(context);
        // A walk of the whole list and a hop to the window's thread once a minute, or when a
        // try is due (RunDueRetries), not every ten seconds.
        if (now(context) >= context.nextRetryWalk) RunDueRetries(context);
        if (context.stop.Raised()) return false;
        if (!context.desk) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(scan - steady_clock::now());
            if (context.waitBetweenScans) return context.waitBetweenScans(wait);
            return left.count() <= 0 || context.stop.WaitFor(left);
        }
        // Woken for the next walk when it falls before the next scan: a row is tried at the
        // time it shows, not at the scan after.
        const auto walk = steady_clock::now() + std::chrono::seconds(std::max<std::int64_t>(
                                                    0, context.nextRetryWalk - now(context)));
        const auto until = std::min(scan, walk);
        switch (context.desk->WaitUntil(context.stop, until)) {
            case UnservedDesk::Woken::TimeUp:
                if (until == scan) return true;
                break;
            case UnservedDesk::Woken::Stopped:
                return false;
            case UnservedDesk::Woken::Work:
                break;
        }
    }
}

void ServeUnserved(WorkerContext& context) {
    StartUnserved(context);
    serveQueued(context);
}

}  // namespace qelt
