#include "monitor/sold_resend.h"

#include "delivery/delivery_health.h"
#include "delivery/pending_sales.h"
#include "monitor/same_key_mail.h"
#include "platform/base/codepage.h"
#include "records/list_words.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

// Inside a step: the trade's sold row whose key goes out again, or -1 with why not. Rows of
// the trade holding different keys (a list edited by hand) leave no way to know which key
// the buyer paid for.
int saleToResend(const RecordList& sold, std::string_view tradeNumber, Text& why) {
    int found = -1;
    for (int row = sold.FindRow(SoldColumn::TradeNumber, tradeNumber); row >= 0;
         row = sold.FindRow(SoldColumn::TradeNumber, tradeNumber, row + 1)) {
        if (found >= 0 &&
            sold.ReadCell(row, SoldColumn::Content) != sold.ReadCell(found, SoldColumn::Content)) {
            why = GBK("已售出的商品中这笔交易有不同的卡密，无法确定该重新发送哪一个");
            return -1;
        }
        found = row;
    }
    if (found < 0) why = GBK("已售出的商品中没有这笔交易");
    return found;
}

}  // namespace

bool SaleAwaitsConfirmation(WorkerContext& context, std::string_view tradeNumber) {
    bool awaits = false;
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& unserved = side.UnservedList();
        const int row = FindOpenUnserved(unserved, tradeNumber);
        awaits = row >= 0 && UnservedReasonOf(unserved.ReadCell(row, UnservedColumn::Reason)) ==
                                 UnservedReason::MayHaveGoneOut;
    });
    return awaits;
}

UnservedAnswer ResendSale(WorkerContext& context, const UnservedRequest& request) {
    UnservedAnswer answer{request.action, request.tradeNumber, false, {}};
    std::optional<SameKeyMail> mail;
    context.host.RunOnUi([&](WindowSide& side) {
        const RecordList& sold = side.SoldList();
        const int sale = saleToResend(sold, request.tradeNumber, answer.message);
        if (sale < 0) return;
        // The ledger, not the list the seller may edit, says the trade was mailed.
        const SoldState state = ReadSoldStatus(sold.ReadCell(sale, SoldColumn::Status)).state;
        const TradeMail mailed = side.Ledger().Find(request.tradeNumber);
        if (state != SoldState::Sent || mailed != TradeMail::Sent) {
            answer.message = mailed == TradeMail::Unknown
                                 ? GBK("这笔交易的邮件可能还没有发出：请在“待处理”中处理")
                             : mailed == TradeMail::Sent
                                 ? GBK("这笔交易的已售出记录不是“成功”，不会重新发送")
                                 : GBK("这笔交易没有发出过卡密，不会重新发送");
            return;
        }
        mail = ReadSameKeyMail(side, sale, request.tradeNumber, context.buyerMailSuffix);
    });
    if (!mail) return answer;
    const std::optional<MailResult> sent = SendSameKeyMail(context, *mail, answer.message);
    if (!sent) return answer;
    const MailResult& mailed = *sent;
    const ResendOutcome outcome = mailed.outcome == MailOutcome::Sent      ? ResendOutcome::Sent
                                  : mailed.outcome == MailOutcome::Refused ? ResendOutcome::Refused
                                                                           : ResendOutcome::Unknown;
    switch (outcome) {
        case ResendOutcome::Sent:
            answer.done = true;
            answer.message = GBK("已重新发送同一卡密到 ") + mail->recipient;
            break;
        case ResendOutcome::Refused:
            answer.message = GBK("重新发送失败：") + mailed.error;
            break;
        case ResendOutcome::Unknown:
            answer.message = GBK("重新发送结果不明：") + mailed.error;
            break;
    }
    context.host.RunOnUi([&](WindowSide& side) {
        RecordList& sold = side.SoldList();
        Text why;
        const int sale = saleToResend(sold, request.tradeNumber, why);
        // The seller deleted the row meanwhile: the answer still tells what the mail did.
        if (sale < 0 || sold.ReadCell(sale, SoldColumn::Content) != mail->fields.key) return;
        const Text status = SoldStatusWithResend(sold.ReadCell(sale, SoldColumn::Status), outcome,
                                                 toText(currentTime()));
        // Once the mail went out the journal holds the note too, so a crash before the list's
        // file is written loses nothing the buyer got.
        if (outcome == ResendOutcome::Sent)
            side.AppendToJournal(SaleSentEntry(request.tradeNumber, status));
        sold.WriteCell(sale, SoldColumn::Status, status);
        // A sale under way on a lane keeps its journal entry until its own outcome.
        side.SaveLists({ListKind::Sold}, JournalAfterOutcome(&context.salesUnderWay));
    });
    return answer;
}

}  // namespace qelt
