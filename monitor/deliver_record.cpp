#include "monitor/deliver_record.h"

#include <algorithm>

#include "mail/mail_template_holder.h"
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

void writeStatus(MonitorHost& host, RowId monitorRow, const Text& status) {
    const int row = host.MonitorList().IndexOf(monitorRow);
    if (row >= 0) host.MonitorList().WriteCell(row, MonitorColumn::Status, status);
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
    host.RunOnUi([&] {
        memo = ParseMemo(record.memo, host.Separator(), host.ModeText());
        RecordList& products = host.ProductList();
        const int row = products.FindRow(ProductColumn::Identifier, memo.identifier);
        if (row < 0 || products.ReadCell(row, ProductColumn::Price) != record.amount) return;
        productRow = products.IdOf(row);
        product = products.RowCells(row);
        const Text recipient = memo.qqNumber + context.buyerMailSuffix;
        const Text status = SaleBeingSentMark() + toText(currentTime());
        // Written ahead of the mail: once it may have gone out, a crash can neither put the
        // key back in stock nor leave the sale unrecorded. One short durable append; the
        // record files follow after the mail.
        if (!IsQqNumber(memo.qqNumber) ||
            !host.AppendToJournal(SaleStartEntry(
                {record.tradeNumber, memo.identifier, product[ProductColumn::Content],
                 product[ProductColumn::Price], recipient, record.amount, status,
                 CountCopies(products, memo.identifier, product[ProductColumn::Content],
                             product[ProductColumn::Price])}))) {
            writeStatus(host, monitorRow, GBK("发送失败"));
            host.SaveLists({ListKind::Monitor});
            return;
        }
        started = true;
        sender = host.MailAccount() + host.MailProvider();
        products.DeleteRow(row);
        saleRow = addSaleRow(host.SoldList(), memo.identifier, product[ProductColumn::Content],
                             record, recipient, status);
        writeStatus(host, monitorRow, GBK("发送中"));
    });
    if (!started) return;

    const Text recipient = memo.qqNumber + context.buyerMailSuffix;
    const RenderedMail mail = DeliveryMail(context.templates, {product[ProductColumn::Content],
                                                               memo.identifier,
                                                               record.tradeNumber,
                                                               memo.qqNumber,
                                                               record.amount,
                                                               toText(currentTime()),
                                                               {}});
    const Text error =
        context.mail.SendWithHtml(mail.subject, mail.body, mail.html, recipient, sender);

    host.RunOnUi([&] {
        RecordList& sold = host.SoldList();
        const int sale = sold.IndexOf(saleRow);
        bool saved = false;
        if (!error.empty()) {
            host.AppendToJournal(SaleFailedEntry(record.tradeNumber));
            writeStatus(host, monitorRow, GBK("发送失败"));
            if (sale >= 0) sold.DeleteRow(sale);
            host.ProductList().RestoreRow(productRow, product);
            saved = host.SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor});
        } else {
            const Text status = GBK("成功 ") + toText(currentTime());
            host.AppendToJournal(SaleSentEntry(record.tradeNumber, status));
            writeStatus(host, monitorRow, GBK("发送成功"));
            // A sale row the seller deleted meanwhile is added again: the mail has gone out.
            const int row = sale >= 0 ? sale
                                      : sold.IndexOf(addSaleRow(sold, memo.identifier,
                                                                product[ProductColumn::Content],
                                                                record, recipient, {}));
            sold.WriteCell(row, SoldColumn::Status, status);
            saved = host.SaveLists({ListKind::Sold, ListKind::Products, ListKind::Monitor});
        }
        // The files hold the outcome now; a journal that could not be emptied is settled
        // again at the next start, which changes nothing then.
        if (saved) host.ClearJournal();
    });
}

}  // namespace qelt
