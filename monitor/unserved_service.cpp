#include "monitor/unserved_service.h"

#include <algorithm>
#include <chrono>

#include "monitor/pending_sales.h"
#include "monitor/unserved_desk.h"
#include "monitor/unserved_rows.h"
#include "platform/base/codepage.h"

namespace qelt {

namespace {

std::int64_t now(const WorkerContext& context) {
    return context.clock ? context.clock() : SystemSeconds();
}

DeliveryContext deliveryContext(WorkerContext& context) {
    return {context.host, context.mail, context.buyerMailSuffix, context.templates, context.clock,
            context.health};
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
    DeliveryContext delivery = deliveryContext(context);
    return DeliverRecord(payment.record, kNoRow, delivery, DeliveryRetry{payment.parts});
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
    context.host.RunOnUi([&](WindowSide& side) {
        payment = openPayment(side, request.tradeNumber);
        if (!payment) return;
        confirmFirst = payment->reason == UnservedReason::MayHaveGoneOut;
        if (confirmFirst || request.action != UnservedAction::DeliverCorrected) return;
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
    if (confirmFirst) {
        answer.message = GBK("这笔付款的邮件可能已发出：请确认已送达，或重新发送同一卡密");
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
void markDelivered(WindowSide& side, int unservedRow, int saleRow, std::string_view how,
                   std::int64_t time) {
    const Text trade(side.UnservedList().ReadCell(unservedRow, UnservedColumn::TradeNumber));
    if (saleRow >= 0) {
        side.SoldList().WriteCell(saleRow, SoldColumn::Status,
                                  GBK("成功 ") + toText(currentTime()));
    }
    side.Ledger().Note(trade, TradeMail::Sent);
    writeMonitorStatus(side, trade, GBK("发送成功"));
    SettleUnserved(side.UnservedList(), unservedRow, how, time);
    // The ledger's file takes the trade as sent once the files are written.
    side.SaveLists({ListKind::Sold, ListKind::Monitor, ListKind::Unserved},
                   AfterSave::ClearJournal);
}

UnservedAnswer markHandled(WorkerContext& context, const UnservedRequest& request) {
    UnservedAnswer answer{request.action, request.tradeNumber, false, {}};
    const std::int64_t time = now(context);
    context.host.RunOnUi([&](WindowSide& side) {
        RecordList& unserved = side.UnservedList();
        const int row = FindOpenUnserved(unserved, request.tradeNumber);
        if (row < 0) {
            answer.message = GBK("找不到这笔待处理的付款");
            return;
        }
        if (request.action == UnservedAction::MarkHandled) {
            SettleUnserved(unserved, row, GBK("标记已处理"), time);
            side.SaveLists({ListKind::Unserved});
            answer.message = GBK("已标记为已处理");
        } else {
            if (mayHaveGoneOutRow(side, answer) < 0) return;
            markDelivered(side, row, saleOf(side.SoldList(), request.tradeNumber),
                          GBK("已确认送达"), time);
            answer.message = GBK("已确认送达");
        }
        answer.done = true;
    });
    return answer;
}

// The same key to the same buyer, never a new one: the sale's sold row says which.
UnservedAnswer resendSame(WorkerContext& context, const UnservedRequest& request) {
    UnservedAnswer answer{request.action, request.tradeNumber, false, {}};
    MailFields fields;
    Text recipient, sender;
    std::future<bool> journaled;
    context.host.RunOnUi([&](WindowSide& side) {
        if (mayHaveGoneOutRow(side, answer) < 0) return;
        const RecordList& sold = side.SoldList();
        const int sale = saleOf(sold, request.tradeNumber);
        if (sale < 0) {
            answer.message = GBK("已出售商品中没有这笔交易，无法重新发送同一卡密");
            return;
        }
        recipient = Text(sold.ReadCell(sale, SoldColumn::Recipient));
        const std::string_view suffix = context.buyerMailSuffix;
        const Text qq = recipient.ends_with(suffix)
                            ? recipient.substr(0, recipient.size() - suffix.size())
                            : recipient;
        fields = {Text(sold.ReadCell(sale, SoldColumn::Content)),
                  Text(sold.ReadCell(sale, SoldColumn::Identifier)),
                  request.tradeNumber,
                  qq,
                  Text(sold.ReadCell(sale, SoldColumn::Amount)),
                  toText(currentTime()),
                  {}};
        sender = side.MailAccount() + side.MailProvider();
        journaled = side.AppendToJournal(SaleResendEntry(request.tradeNumber, recipient));
    });
    if (!journaled.valid()) return answer;
    if (!journaled.get()) {
        answer.message = GBK("发货记录无法写入磁盘，未发出邮件");
        return answer;
    }
    const RenderedMail mail = DeliveryMail(context.templates, fields);
    const MailResult mailed =
        context.mail.SendWithHtml(mail.subject, mail.body, mail.html, recipient, sender);
    const std::int64_t time = now(context);
    context.host.RunOnUi([&](WindowSide& side) {
        RecordList& unserved = side.UnservedList();
        const int row = FindOpenUnserved(unserved, request.tradeNumber);
        if (row < 0) return;
        if (mailed.outcome == MailOutcome::Sent) {
            side.AppendToJournal(
                SaleSentEntry(request.tradeNumber, GBK("成功 ") + toText(currentTime())));
            markDelivered(side, row, saleOf(side.SoldList(), request.tradeNumber),
                          GBK("已重新发送"), time);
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

UnservedAnswer restock(WorkerContext& context, const Text& identifier, const Text& price) {
    UnservedAnswer answer{UnservedAction::RetryNow, {}, false, {}};
    answer.restock = true;
    // In the order they were paid; the list's order among payments of the same time.
    std::vector<RowPayment> waiting;
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& unserved = side.UnservedList();
        const Text noStock = UnservedReasonText(UnservedReason::NoStock);
        const Text noProduct = UnservedReasonText(UnservedReason::NoProduct);
        for (int row = 0; row < unserved.RowCount(); ++row) {
            const std::string_view reason = unserved.ReadCell(row, UnservedColumn::Reason);
            if (!IsOpenUnserved(unserved, row) || (reason != noStock && reason != noProduct) ||
                unserved.ReadCell(row, UnservedColumn::Identifier) != identifier ||
                unserved.ReadCell(row, UnservedColumn::Amount) != price) {
                continue;
            }
            waiting.push_back(
                *openPayment(side, unserved.ReadCell(row, UnservedColumn::TradeNumber)));
        }
    });
    std::stable_sort(waiting.begin(), waiting.end(), [](const RowPayment& a, const RowPayment& b) {
        return a.record.time < b.record.time;
    });
    std::size_t next = 0;
    for (; next < waiting.size() && !context.stop.Raised(); ++next) {
        const DeliveryEnd end = deliverAgain(context, waiting[next]);
        answer.delivered += end == DeliveryEnd::Sent;
        // The stock has run out again: the others wait for the next restock.
        if (end == DeliveryEnd::NoStock) break;
    }
    answer.done = answer.delivered > 0;
    answer.message = GBK("已为") + toText(answer.delivered) + GBK("笔待处理的付款发货");
    if (const auto left = waiting.size() - static_cast<std::size_t>(answer.delivered); left > 0)
        answer.message += GBK("，") + toText(static_cast<int>(left)) + GBK("笔仍在等待");
    return answer;
}

void serve(WorkerContext& context, const UnservedDesk::Work& work) {
    if (work.restock) {
        context.desk->Answer(restock(context, work.identifier, work.price));
        return;
    }
    switch (work.request.action) {
        case UnservedAction::RetryNow:
        case UnservedAction::DeliverCorrected:
            context.desk->Answer(deliverRow(context, work.request));
            return;
        case UnservedAction::MarkHandled:
        case UnservedAction::ConfirmDelivered:
            context.desk->Answer(markHandled(context, work.request));
            return;
        case UnservedAction::ResendSame:
            context.desk->Answer(resendSame(context, work.request));
            return;
    }
}

void serveQueued(WorkerContext& context) {
    if (!context.desk) return;
    for (const UnservedDesk::Work& work : context.desk->Take())
        serve(context, work);
}

}  // namespace

void ReconcileUnserved(WorkerContext& context) {
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& sold = side.SoldList();
        RecordList& unserved = side.UnservedList();
        const RecordList& monitor = side.MonitorList();
        bool changed = false;
        for (int row = 0; row < sold.RowCount(); ++row) {
            if (!sold.ReadCell(row, SoldColumn::Status).starts_with(SaleBeingSentMark())) continue;
            const std::string_view trade = sold.ReadCell(row, SoldColumn::TradeNumber);
            if (side.Ledger().Find(trade) != TradeMail::Unknown ||
                FindAnyUnserved(unserved, trade) >= 0) {
                continue;
            }
            UnservedPayment payment{Text(trade),
                                    {},
                                    {},
                                    Text(sold.ReadCell(row, SoldColumn::Amount)),
                                    Text(sold.ReadCell(row, SoldColumn::Identifier)),
                                    {}};
            const Text recipient(sold.ReadCell(row, SoldColumn::Recipient));
            payment.qqNumber =
                recipient.ends_with(context.buyerMailSuffix)
                    ? recipient.substr(0, recipient.size() - context.buyerMailSuffix.size())
                    : recipient;
            if (const int paid = monitor.FindRow(MonitorColumn::TradeNumber, trade); paid >= 0) {
                payment.time = Text(monitor.ReadCell(paid, MonitorColumn::Time));
                payment.memo = Text(monitor.ReadCell(paid, MonitorColumn::Memo));
            }
            NoteUnserved(unserved, payment, UnservedReason::MayHaveGoneOut,
                         GBK("程序在发送中途结束"));
            changed = true;
        }
        if (changed) side.SaveLists({ListKind::Unserved});
    });
}

void RunDueRetries(WorkerContext& context) {
    std::vector<RowPayment> due;
    const std::int64_t time = now(context);
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& unserved = side.UnservedList();
        for (int row : DueRetries(unserved, time))
            due.push_back(*openPayment(side, unserved.ReadCell(row, UnservedColumn::TradeNumber)));
    });
    for (const RowPayment& payment : due) {
        if (context.stop.Raised()) return;
        deliverAgain(context, payment);
    }
}

bool WaitForNextScan(WorkerContext& context) {
    const auto until =
        std::chrono::steady_clock::now() + PaceOf(context.pollAmount, context.pollUnit);
    for (;;) {
        serveQueued(context);
        RunDueRetries(context);
        if (context.stop.Raised()) return false;
        if (!context.desk) return PacedWait(context.pollAmount, context.pollUnit, context.stop);
        switch (context.desk->WaitUntil(context.stop, until)) {
            case UnservedDesk::Woken::TimeUp:
                return true;
            case UnservedDesk::Woken::Stopped:
                return false;
            case UnservedDesk::Woken::Work:
                break;
        }
    }
}

void ServeUnserved(WorkerContext& context) {
    ReconcileUnserved(context);
    serveQueued(context);
}

}  // namespace qelt
