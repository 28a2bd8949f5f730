#include "delivery/deliver_record.h"

#include <algorithm>
#include <unordered_set>

#include "delivery/delivery_health.h"
#include "delivery/delivery_ledger.h"
#include "delivery/mail_lanes.h"
#include "delivery/pending_sales.h"
#include "mail/mail_template_holder.h"
#include "platform/base/codepage.h"
#include "text/extract.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

// Appends a sold row; column 6 gets the status text with its time.
RowId addSaleRow(RecordList& sold, const Text& identifier, const Text& content,
                 const PaymentRecord& record, const Text& recipient, const Text& status) {
    const int row = sold.AddRow();
    sold.WriteCell(row, SoldColumn::Number, toText(row + 1));
    sold.WriteCell(row, SoldColumn::Identifier, identifier);
    sold.WriteCell(row, SoldColumn::Content, content);
    sold.WriteCell(row, SoldColumn::TradeNumber, record.tradeNumber);
    sold.WriteCell(row, SoldColumn::Recipient, recipient);
    sold.WriteCell(row, SoldColumn::Amount, record.amount);
    sold.WriteCell(row, SoldColumn::Status, status);
    return sold.IdOf(row);
}

void writeStatus(RecordList& monitor, RowId monitorRow, const Text& status) {
    const int row = monitor.IndexOf(monitorRow);
    if (row >= 0) monitor.WriteCell(row, MonitorColumn::Status, status);
}

}  // namespace

void KeyReservations::dropEnded(const RecordList& unserved) {
    std::erase_if(kept_, [&](const auto& kept) {
        const int row = FindOpenUnserved(unserved, kept.first);
        return row < 0 ||
               unserved.ReadCell(row, UnservedColumn::Reason) !=
                   UnservedReasonText(UnservedReason::MailFailed) ||
               unserved.ReadCell(row, UnservedColumn::NextTry).empty();
    });
}

void KeyReservations::Rebuild(const RecordList& products, const RecordList& unserved) {
    kept_.clear();
    std::unordered_set<RowId> taken;
    for (int row = 0; row < unserved.RowCount(); ++row) {
        if (!IsOpenUnserved(unserved, row) ||
            unserved.ReadCell(row, UnservedColumn::Reason) !=
                UnservedReasonText(UnservedReason::MailFailed) ||
            unserved.ReadCell(row, UnservedColumn::NextTry).empty()) {
            continue;
        }
        const std::string_view identifier = unserved.ReadCell(row, UnservedColumn::Identifier);
        const std::string_view amount = unserved.ReadCell(row, UnservedColumn::Amount);
        for (int key = products.FindRow(ProductColumn::Identifier, identifier); key >= 0;
             key = products.FindRow(ProductColumn::Identifier, identifier, key + 1)) {
            const RowId id = products.IdOf(key);
            if (products.ReadCell(key, ProductColumn::Price) != amount || taken.contains(id))
                continue;
            taken.insert(id);
            kept_[Text(unserved.ReadCell(row, UnservedColumn::TradeNumber))] = id;
            break;
        }
    }
}

int KeyReservations::KeptFor(const RecordList& products, const RecordList& unserved,
                             std::string_view tradeNumber) {
    if (kept_.empty()) return -1;
    dropEnded(unserved);
    const auto at = kept_.find(Text(tradeNumber));
    return at == kept_.end() ? -1 : products.IndexOf(at->second);
}

bool KeyReservations::KeptForAnother(const RecordList& unserved, RowId product,
                                     std::string_view tradeNumber) {
    if (kept_.empty()) return false;
    dropEnded(unserved);
    return std::any_of(kept_.begin(), kept_.end(), [&](const auto& kept) {
        return kept.second == product && kept.first != tradeNumber;
    });
}

MemoParts ParseMemo(std::string_view memo, std::string_view separator, std::string_view modeText) {
    Text marker = "-";
    marker.append(modeText);
    return {textBetween(memo, marker, separator), textAfterLast(memo, separator)};
}

bool IsQqNumber(std::string_view qqNumber) {
    return !qqNumber.empty() && std::all_of(qqNumber.begin(), qqNumber.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
}

Text DeliveryMailSubject(std::string_view content) {
    return GBK("您购买的商品是[") + Text(content) + "]";
}

Text DeliveryMailBody(std::string_view content, std::string_view tradeNumber) {
    return GBK("您所购买的商品内容为\r\n\r\n【") + Text(content) + GBK("】 您的支付宝交易号是【") +
           Text(tradeNumber) + GBK("】\r\n\r\n感谢您的购买!");
}

RenderedMail DeliveryMail(const MailTemplateHolder* templates, const MailFields& fields) {
    if (!templates) {
        return {
            DeliveryMailSubject(fields.key), DeliveryMailBody(fields.key, fields.tradeNumber), {}};
    }
    return templates->Render(fields.identifier, fields);
}

namespace {

std::int64_t now(const DeliveryContext& context) {
    return context.clock ? context.clock() : SystemSeconds();
}

UnservedPayment unservedPayment(const PaymentRecord& record, const MemoParts& memo) {
    return {record.tradeNumber, record.time,     record.memo,
            record.amount,      memo.identifier, memo.qqNumber};
}

// Why a memo cannot name a sale, or nothing when it can.
std::optional<Text> unreadableMemo(const PaymentRecord& record, const MemoParts& memo,
                                   std::string_view separator, bool corrected) {
    if (!corrected && findText(record.memo, separator) == -1)
        return GBK("备注中没有分隔符") + Text(separator);
    if (memo.identifier.empty()) return GBK("备注中没有识别符");
    if (memo.qqNumber.empty()) return GBK("备注中没有QQ号");
    if (!IsQqNumber(memo.qqNumber)) return GBK("QQ号不是数字：") + memo.qqNumber;
    return std::nullopt;
}

// Inside a step: the payment's unserved row for a product the memo does not match, its reason
// what the seller must do: 金额不符 when the amount is not the price of the identifier's first
// key in stock or, with none in stock, of its last key sold (a restock at that price would not
// serve it); NoStock when it is that price and no key is left; NotMatched otherwise. changed:
// false when the row was there already just so (the payment listed again by a history pass).
DeliveryEnd noteUnmatched(WindowSide& side, const PaymentRecord& record, const MemoParts& memo,
                          bool corrected, bool& changed, bool allKept = false) {
    RecordList& products = side.ProductList();
    const UnservedPayment payment = unservedPayment(record, memo);
    RecordList& unserved = side.UnservedList();
    const int open = FindOpenUnserved(unserved, record.tradeNumber);
    const std::vector<Text> before = open >= 0 ? unserved.RowCells(open) : std::vector<Text>();
    const auto noted = [&] { changed = open < 0 || unserved.RowCells(open) != before; };
    DeliveryEnd end = DeliveryEnd::NotMatched;
    const RecordList& sold = side.SoldList();
    int lastSold = -1;
    for (int at = sold.FindRow(SoldColumn::Identifier, memo.identifier); at >= 0;
         at = sold.FindRow(SoldColumn::Identifier, memo.identifier, at + 1)) {
        lastSold = at;
    }
    const auto wrongAmount = [&](std::string_view price) {
        NoteUnserved(unserved, payment, UnservedReason::WrongAmount,
                     GBK("价格 ") + Text(price) + GBK("，付款 ") + record.amount);
    };
    if (const std::optional<Text> why = unreadableMemo(record, memo, side.Separator(), corrected)) {
        NoteUnserved(unserved, payment, UnservedReason::UnreadableMemo, *why);
    } else if (allKept) {
        // Every key of the identifier waits for a buyer who paid first.
        NoteUnserved(unserved, payment, UnservedReason::NoStock, memo.identifier);
        end = DeliveryEnd::NoStock;
    } else if (const int row = products.FindRow(ProductColumn::Identifier, memo.identifier);
               row >= 0) {
        wrongAmount(products.ReadCell(row, ProductColumn::Price));
    } else if (lastSold >= 0 && sold.ReadCell(lastSold, SoldColumn::Amount) != record.amount) {
        wrongAmount(sold.ReadCell(lastSold, SoldColumn::Amount));
    } else if (lastSold >= 0) {
        NoteUnserved(unserved, payment, UnservedReason::NoStock, memo.identifier);
        end = DeliveryEnd::NoStock;
    } else {
        NoteUnserved(unserved, payment, UnservedReason::NoProduct, memo.identifier);
    }
    noted();
    return end;
}

// Inside a step: a payment whose trade had a mail already, or was settled by hand: no other
// mail. A first delivery shows that mail's status (ShowEarlierMail); the payment's open row
// follows the ledger, and one left without a mail sent that is in no row gets one (a refusal
// of a version before the list: listed for the seller, not tried again by itself, as it may
// have been served by hand long ago).
bool earlierMail(WindowSide& side, const PaymentRecord& record, RowId monitorRow, bool retry,
                 std::int64_t time, bool& unservedChanged) {
    const TradeMail mail = side.Ledger().Find(record.tradeNumber);
    if (mail == TradeMail::None || (retry && mail == TradeMail::Refused)) return false;
    if (!retry && mail != TradeMail::Handled) ShowEarlierMail(side, record.tradeNumber, monitorRow);
    RecordList& unserved = side.UnservedList();
    if (const int row = FindOpenUnserved(unserved, record.tradeNumber); row >= 0) {
        unservedChanged = FollowLedger(unserved, row, mail, time);
    } else if (!retry && (mail == TradeMail::Refused || mail == TradeMail::Unknown) &&
               FindAnyUnserved(unserved, record.tradeNumber) < 0) {
        const MemoParts memo = ParseMemo(record.memo, side.Separator(), side.ModeText());
        const int added = NoteUnserved(unserved, unservedPayment(record, memo),
                                       mail == TradeMail::Refused ? UnservedReason::MailFailed
                                                                  : UnservedReason::MayHaveGoneOut,
                                       {});
        if (mail == TradeMail::Refused) CountMailTry(unserved, added, time, false);
        unservedChanged = true;
    }
    return true;
}

// Inside a step: the product row for the trade: the key kept for it after a refused mail, else
// the first of the identifier that is not kept for another buyer; -1 when none.
int productFor(WindowSide& side, const MemoParts& memo, std::string_view tradeNumber,
               KeyReservations* reservations) {
    RecordList& products = side.ProductList();
    if (!reservations) return products.FindRow(ProductColumn::Identifier, memo.identifier);
    const RecordList& unserved = side.UnservedList();
    if (const int kept = reservations->KeptFor(products, unserved, tradeNumber);
        kept >= 0 && products.ReadCell(kept, ProductColumn::Identifier) == memo.identifier) {
        return kept;
    }
    for (int row = products.FindRow(ProductColumn::Identifier, memo.identifier); row >= 0;
         row = products.FindRow(ProductColumn::Identifier, memo.identifier, row + 1)) {
        if (!reservations->KeptForAnother(unserved, products.IdOf(row), tradeNumber)) return row;
    }
    return -1;
}

// Inside a step: a mail that did not go out, or may have; the row counts the try.
void noteMailTry(WindowSide& side, const PaymentRecord& record, const MemoParts& memo,
                 UnservedReason reason, std::string_view detail, std::int64_t time) {
    RecordList& unserved = side.UnservedList();
    const int row = NoteUnserved(unserved, unservedPayment(record, memo), reason, detail);
    CountMailTry(unserved, row, time, reason == UnservedReason::MailFailed);
}

}  // namespace

PaymentDelivery::PaymentDelivery(WindowSide& side, const PaymentRecord& record, RowId monitorRow,
                                 DeliveryContext& context,
                                 const std::optional<DeliveryRetry>& retry)
    : context_(context), record_(record), monitorRow_(monitorRow), startTime_(now(context)) {
    RecordList& unserved = side.UnservedList();
    if (monitorRow_ == kNoRow) {
        const int row = side.MonitorList().FindRow(MonitorColumn::TradeNumber, record.tradeNumber);
        if (row >= 0) monitorRow_ = side.MonitorList().IdOf(row);
    }
    bool unservedChanged = false;
    if (earlierMail(side, record, monitorRow_, retry.has_value(), startTime_, unservedChanged)) {
        if (unservedChanged) side.SaveLists({ListKind::Unserved});
        if (side.Ledger().Find(record.tradeNumber) == TradeMail::Handled)
            end_ = DeliveryEnd::Handled;
        return;
    }
    // A payment listed again (a history pass) with an open row is delivered with the parts
    // the row holds: the seller's corrections stay.
    const MemoParts parsed = ParseMemo(record.memo, side.Separator(), side.ModeText());
    const int openRow = retry ? -1 : FindOpenUnserved(unserved, record.tradeNumber);
    if (retry) {
        memo_ = retry->parts;
    } else if (openRow >= 0) {
        const UnservedPayment held = UnservedPaymentOf(unserved, openRow);
        memo_ = {held.identifier, held.qqNumber};
    } else {
        memo_ = parsed;
    }
    const bool corrected =
        memo_.identifier != parsed.identifier || memo_.qqNumber != parsed.qqNumber;
    RecordList& products = side.ProductList();
    const int row = productFor(side, memo_, record.tradeNumber, context.reservations);
    if (row < 0 || products.ReadCell(row, ProductColumn::Price) != record.amount) {
        bool changed = true;
        const bool allKept =
            row < 0 && products.FindRow(ProductColumn::Identifier, memo_.identifier) >= 0;
        end_ = noteUnmatched(side, record, memo_, corrected, changed, allKept);
        if (changed) side.SaveLists({ListKind::Unserved});
        return;
    }
    productRow_ = products.IdOf(row);
    product_ = products.RowCells(row);
    const Text recipient = memo_.qqNumber + context.buyerMailSuffix;
    beingSent_ = SaleBeingSentMark() + toText(currentTime());
    // A ledger that could not be read cannot say whether this trade was served already.
    if (!IsQqNumber(memo_.qqNumber) || !side.Ledger().Readable()) {
        if (!IsQqNumber(memo_.qqNumber)) {
            // No mail is tried, so none failed: no status, the 待处理 row says why.
            bool changed = true;
            end_ = noteUnmatched(side, record, memo_, corrected, changed);
        } else {
            writeStatus(side.MonitorList(), monitorRow_, PaymentFailedWord());
            end_ = DeliveryEnd::Refused;
            noteMailTry(side, record, memo_, UnservedReason::MailFailed,
                        GBK("已发货交易号记录无法读取"), startTime_);
        }
        side.SaveLists({ListKind::Monitor, ListKind::Unserved});
        return;
    }
    // Written ahead of the mail: once it may have gone out, a crash can neither put the key
    // back in stock nor leave the sale unrecorded. One short durable append, asked for before
    // the key leaves the stock, so that no write of the stock can overtake it; the record
    // files follow after the mail.
    journaled_ = side.AppendToJournal(
        SaleStartEntry({record.tradeNumber, memo_.identifier, product_[ProductColumn::Content],
                        product_[ProductColumn::Price], recipient, record.amount, beingSent_,
                        CountCopies(products, memo_.identifier, product_[ProductColumn::Content],
                                    product_[ProductColumn::Price]),
                        record.time, record.memo}));
    started_ = true;
    if (context.salesUnderWay) ++*context.salesUnderWay;
    sender_ = side.MailAccount() + side.MailProvider();
    products.DeleteRow(row);
    // The keys left as this payment took its own, in the order paid: with several mails under
    // way the stock falls again before this one's outcome, and a low stock is told once.
    stockLeft_ = CountStock(products, memo_.identifier);
    saleRow_ = addSaleRow(side.SoldList(), memo_.identifier, product_[ProductColumn::Content],
                          record, recipient, beingSent_);
    writeStatus(side.MonitorList(), monitorRow_, PaymentSendingWord());
}

void PaymentDelivery::Send() {
    if (!started_) return;
    // The disk is waited for here, off the window's thread. A sale that could not be made
    // durable gets no mail.
    durable_ = journaled_.get();
    if (!durable_) return;
    // The journal holds the sale durably now; the ledger's file claims the trade before the
    // mail, so that neither a lost journal nor another program on the folder can mail it
    // again (the ledger is safe to use from any thread).
    claim_ = context_.host.Ledger().Claim(record_.tradeNumber);
    if (claim_ != LedgerClaim::Claimed) return;
    const Text recipient = memo_.qqNumber + context_.buyerMailSuffix;
    const RenderedMail mail = DeliveryMail(context_.templates, {product_[ProductColumn::Content],
                                                                memo_.identifier,
                                                                record_.tradeNumber,
                                                                memo_.qqNumber,
                                                                record_.amount,
                                                                toText(currentTime()),
                                                                {}});
    mailed_ = context_.mail.SendWithHtml(mail.subject, mail.body, mail.html, recipient, sender_);
    ReportMail(context_.health, mailed_);
    mailTime_ = now(context_);
}

AfterSave JournalAfterOutcome(const int* salesUnderWay) {
    return salesUnderWay && *salesUnderWay > 0 ? AfterSave::KeepJournal : AfterSave::ClearJournal;
}

void PaymentDelivery::Finish(WindowSide& side) {
    if (!started_) return;
    if (context_.salesUnderWay) --*context_.salesUnderWay;
    journalAfter_ = JournalAfterOutcome(context_.salesUnderWay);
    if (!durable_ || claim_ != LedgerClaim::Claimed) {
        giveBack(side);
    } else {
        settle(side);
    }
}

// Inside a step: no mail went out, and the key goes back as if it had never left.
void PaymentDelivery::giveBack(WindowSide& side) {
    RecordList& sold = side.SoldList();
    if (const int sale = sold.IndexOf(saleRow_); sale >= 0) sold.DeleteRow(sale);
    side.ProductList().RestoreRow(productRow_, product_);
    if (!durable_) {
        writeStatus(side.MonitorList(), monitorRow_, PaymentFailedWord());
        noteMailTry(side, record_, memo_, UnservedReason::MailFailed,
                    GBK("发货记录无法写入磁盘，未发出邮件"), startTime_);
        side.SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor, ListKind::Unserved});
        end_ = DeliveryEnd::Refused;
        return;
    }
    if (claim_ == LedgerClaim::TakenBefore) {
        // Another program on the folder mailed it, or is mailing it: its outcome is the
        // trade's. The sale's entry stays without an outcome until the files hold the key
        // back in stock, so a crash meanwhile keeps it out, never mails.
        ShowEarlierMail(side, record_.tradeNumber, monitorRow_);
        side.SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor});
        end_ = DeliveryEnd::MailedBefore;
        return;
    }
    side.AppendToJournal(SaleFailedEntry(record_.tradeNumber));
    writeStatus(side.MonitorList(), monitorRow_, PaymentFailedWord());
    noteMailTry(side, record_, memo_, UnservedReason::MailFailed,
                GBK("已发货交易号记录无法写入，未发出邮件"), startTime_);
    side.SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor, ListKind::Unserved},
                   journalAfter_);
    end_ = DeliveryEnd::Refused;
}

// Inside a step: the mail's outcome.
void PaymentDelivery::settle(WindowSide& side) {
    const PaymentRecord& record = record_;
    const MemoParts& memo = memo_;
    const Text recipient = memo.qqNumber + context_.buyerMailSuffix;
    RecordList& sold = side.SoldList();
    const int sale = sold.IndexOf(saleRow_);
    RecordList& unserved = side.UnservedList();
    // The unserved list is written only when the payment has a row, or gets one.
    bool unservedChanged = true;
    if (mailed_.outcome == MailOutcome::Refused) {
        // A clear of the stock meanwhile took the key too: it stays out, as the seller asked.
        const bool backInStock = side.ProductList().RestoreRow(productRow_, product_) >= 0;
        side.AppendToJournal(SaleFailedEntry(record.tradeNumber, backInStock));
        side.Ledger().Note(record.tradeNumber, TradeMail::Refused);
        writeStatus(side.MonitorList(), monitorRow_, PaymentFailedWord());
        if (sale >= 0) sold.DeleteRow(sale);
        noteMailTry(side, record, memo, UnservedReason::MailFailed, mailed_.error, mailTime_);
        // The key waits for this buyer while the tries go on.
        if (backInStock && context_.reservations)
            context_.reservations->Keep(record.tradeNumber, productRow_);
        end_ = DeliveryEnd::Refused;
    } else {
        // Sent, or Unknown: the end of the data went out without a clear answer and the buyer
        // may have the key. Then it stays out of stock and the sale stays being sent, for the
        // seller to check; no outcome is journaled, so a restart settles the sale as one that
        // may have gone out.
        const bool sent = mailed_.outcome == MailOutcome::Sent;
        const Text status = sent ? SaleSentMark() + toText(currentTime()) : beingSent_;
        if (sent) {
            side.AppendToJournal(SaleSentEntry(record.tradeNumber, status));
            side.Ledger().Note(record.tradeNumber, TradeMail::Sent);
            const int row = FindOpenUnserved(unserved, record.tradeNumber);
            if (row >= 0) {
                CountMailTry(unserved, row, mailTime_, false);
                SettleUnserved(unserved, row, GBK("已发货"), mailTime_);
            }
            unservedChanged = row >= 0;
            end_ = DeliveryEnd::Sent;
        } else {
            noteMailTry(side, record, memo, UnservedReason::MayHaveGoneOut, mailed_.error,
                        mailTime_);
            end_ = DeliveryEnd::Unknown;
        }
        writeStatus(side.MonitorList(), monitorRow_,
                    sent ? PaymentSentWord() : PaymentSendingWord());
        // A sale row the seller deleted meanwhile is added again: the mail may have gone out.
        const int row =
            sale >= 0
                ? sale
                : sold.IndexOf(addSaleRow(sold, memo.identifier, product_[ProductColumn::Content],
                                          record, recipient, {}));
        sold.WriteCell(row, SoldColumn::Status, status);
    }
    // The files are written after the outcome, and the journal is emptied once they hold it
    // and the ledger's file holds its trades (unless another sale is under way:
    // JournalAfterOutcome); one that could not be emptied is settled again at the next start,
    // which changes nothing then.
    if (end_ == DeliveryEnd::Refused) {
        side.SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor, ListKind::Unserved},
                       journalAfter_);
    } else if (unservedChanged) {
        side.SaveLists({ListKind::Sold, ListKind::Products, ListKind::Monitor, ListKind::Unserved},
                       journalAfter_);
    } else {
        side.SaveLists({ListKind::Sold, ListKind::Products, ListKind::Monitor}, journalAfter_);
    }
}

DeliveryEnd PaymentDelivery::Report() {
    // Told only after a mail was tried.
    if (started_ && durable_ && claim_ == LedgerClaim::Claimed)
        ReportDelivery(context_.health, record_, memo_, mailed_, stockLeft_);
    return end_;
}

void FinishOnLane(std::shared_ptr<PaymentDelivery> run, MailLanes& lanes, MonitorHost& host,
                  std::function<void(WindowSide&)> alsoInStep) {
    lanes.Run([&host, run = std::move(run), alsoInStep = std::move(alsoInStep)] {
        run->Send();
        host.RunOnUi([&](WindowSide& side) {
            run->Finish(side);
            if (alsoInStep) alsoInStep(side);
        });
        run->Report();
    });
}

DeliveryEnd DeliverRecord(const PaymentRecord& record, RowId monitorRow, DeliveryContext& context,
                          const std::optional<DeliveryRetry>& retry) {
    std::optional<PaymentDelivery> delivery;
    context.host.RunOnUi(
        [&](WindowSide& side) { delivery.emplace(side, record, monitorRow, context, retry); });
    if (delivery->Ended()) return delivery->Report();
    if (context.lanes) {
        context.lanes->RunHere([&] { delivery->Send(); });
    } else {
        delivery->Send();
    }
    context.host.RunOnUi([&](WindowSide& side) { delivery->Finish(side); });
    return delivery->Report();
}

}  // namespace qelt
