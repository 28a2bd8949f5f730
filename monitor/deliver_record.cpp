#include "monitor/deliver_record.h"

#include <algorithm>

#include "mail/mail_template_holder.h"
#include "monitor/delivery_health.h"
#include "monitor/delivery_ledger.h"
#include "monitor/pending_sales.h"
#include "platform/base/codepage.h"
#include "text/extract.h"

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

MemoParts ParseMemo(std::string_view memo, std::string_view separator, std::string_view modeText) {
    return {textBetween(memo, "-" + Text(modeText), separator), textAfterLast(memo, separator)};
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

void DeliverRecord(const PaymentRecord& record, RowId monitorRow, DeliveryContext& context) {
    MonitorHost& host = context.host;
    MemoParts memo;
    Text sender;
    RowId productRow = kNoRow;
    std::vector<Text> product;  // the product row's cells, while it is out of stock
    bool started = false;
    RowId saleRow = kNoRow;
    Text beingSent;  // the sold row's status while the mail is under way
    std::future<bool> journaled;
    host.RunOnUi([&](WindowSide& side) {
        if (ShowEarlierMail(side, record.tradeNumber, monitorRow)) return;
        memo = ParseMemo(record.memo, side.Separator(), side.ModeText());
        RecordList& products = side.ProductList();
        const int row = products.FindRow(ProductColumn::Identifier, memo.identifier);
        if (row < 0 || products.ReadCell(row, ProductColumn::Price) != record.amount) return;
        productRow = products.IdOf(row);
        product = products.RowCells(row);
        const Text recipient = memo.qqNumber + context.buyerMailSuffix;
        beingSent = SaleBeingSentMark() + toText(currentTime());
        // A ledger that could not be read cannot say whether this trade was served already.
        if (!IsQqNumber(memo.qqNumber) || !side.Ledger().Readable()) {
            writeStatus(side.MonitorList(), monitorRow, GBK("发送失败"));
            side.SaveLists({ListKind::Monitor});
            return;
        }
        // Written ahead of the mail: once it may have gone out, a crash can neither put the
        // key back in stock nor leave the sale unrecorded. One short durable append, asked for
        // before the key leaves the stock, so that no write of the stock can overtake it; the
        // record files follow after the mail.
        journaled = side.AppendToJournal(
            SaleStartEntry({record.tradeNumber, memo.identifier, product[ProductColumn::Content],
                            product[ProductColumn::Price], recipient, record.amount, beingSent,
                            CountCopies(products, memo.identifier, product[ProductColumn::Content],
                                        product[ProductColumn::Price]),
                            record.time, record.memo}));
        started = true;
        sender = side.MailAccount() + side.MailProvider();
        products.DeleteRow(row);
        saleRow = addSaleRow(side.SoldList(), memo.identifier, product[ProductColumn::Content],
                             record, recipient, beingSent);
        writeStatus(side.MonitorList(), monitorRow, GBK("发送中"));
    });
    if (!started) return;
    // The disk is waited for here, off the window's thread.
    if (!journaled.get()) {
        // The sale could not be made durable, so no mail: the key goes back as if it had
        // never left.
        host.RunOnUi([&](WindowSide& side) {
            RecordList& sold = side.SoldList();
            if (const int sale = sold.IndexOf(saleRow); sale >= 0) sold.DeleteRow(sale);
            side.ProductList().RestoreRow(productRow, product);
            writeStatus(side.MonitorList(), monitorRow, GBK("发送失败"));
            side.SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor});
        });
        return;
    }
    // The journal holds the trade durably now; the ledger's file takes it before the journal
    // is emptied (the ledger is safe to use from any thread).
    context.host.Ledger().Note(record.tradeNumber, TradeMail::Unknown);

    const Text recipient = memo.qqNumber + context.buyerMailSuffix;
    const RenderedMail mail = DeliveryMail(context.templates, {product[ProductColumn::Content],
                                                               memo.identifier,
                                                               record.tradeNumber,
                                                               memo.qqNumber,
                                                               record.amount,
                                                               toText(currentTime()),
                                                               {}});
    const MailResult mailed =
        context.mail.SendWithHtml(mail.subject, mail.body, mail.html, recipient, sender);
    ReportMail(context.health, mailed);
    int stockLeft = 0;

    host.RunOnUi([&](WindowSide& side) {
        RecordList& sold = side.SoldList();
        const int sale = sold.IndexOf(saleRow);
        if (mailed.outcome == MailOutcome::Refused) {
            // A clear of the stock meanwhile took the key too: it stays out, as the seller
            // asked.
            const bool backInStock = side.ProductList().RestoreRow(productRow, product) >= 0;
            side.AppendToJournal(SaleFailedEntry(record.tradeNumber, backInStock));
            side.Ledger().Note(record.tradeNumber, TradeMail::Refused);
            writeStatus(side.MonitorList(), monitorRow, GBK("发送失败"));
            if (sale >= 0) sold.DeleteRow(sale);
            side.SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor},
                           AfterSave::ClearJournal);
        } else {
            // Sent, or Unknown: the end of the data went out without a clear answer and the
            // buyer may have the key. Then it stays out of stock and the sale stays being
            // sent, for the seller to check; no outcome is journaled, so a restart settles the
            // sale as one that may have gone out.
            const bool sent = mailed.outcome == MailOutcome::Sent;
            stockLeft = CountStock(side.ProductList(), memo.identifier);
            const Text status = sent ? GBK("成功 ") + toText(currentTime()) : beingSent;
            if (sent) {
                side.AppendToJournal(SaleSentEntry(record.tradeNumber, status));
                side.Ledger().Note(record.tradeNumber, TradeMail::Sent);
            }
            writeStatus(side.MonitorList(), monitorRow, sent ? GBK("发送成功") : GBK("发送中"));
            // A sale row the seller deleted meanwhile is added again: the mail may have gone
            // out.
            const int row = sale >= 0 ? sale
                                      : sold.IndexOf(addSaleRow(sold, memo.identifier,
                                                                product[ProductColumn::Content],
                                                                record, recipient, {}));
            sold.WriteCell(row, SoldColumn::Status, status);
            side.SaveLists({ListKind::Sold, ListKind::Products, ListKind::Monitor},
                           AfterSave::ClearJournal);
        }
        // The files are written after the outcome, and the journal is emptied once they hold
        // it and the ledger's file holds its trades; one that could not be emptied is settled
        // again at the next start, which changes nothing then.
    });
    ReportDelivery(context.health, record, memo, mailed, stockLeft);
}

}  // namespace qelt
