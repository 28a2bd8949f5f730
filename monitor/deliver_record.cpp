#include "monitor/deliver_record.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "text/extract.h"

namespace qelt {

namespace {

struct Product {
    RowId row = kNoRow;
    Text content;
};

void writeStatus(MonitorHost& host, RowId monitorRow, const Text& status) {
    const int row = host.MonitorList().IndexOf(monitorRow);
    if (row >= 0) host.MonitorList().WriteCell(row, 5, status);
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

void DeliverRecord(const PaymentRecord& record, RowId monitorRow, DeliveryContext& context) {
    MonitorHost& host = context.host;
    Product product;
    MemoParts memo;
    Text sender;
    bool priceMatches = false;
    host.RunOnUi([&] {
        memo = ParseMemo(record.memo, host.Separator(), host.ModeText());
        RecordList& products = host.ProductList();
        const int row = products.FindRow(1, memo.identifier);
        if (row < 0) return;
        product.row = products.IdOf(row);
        if (products.ReadCell(row, 3) != record.amount) return;
        priceMatches = true;
        product.content = products.ReadCell(row, 2);
        sender = host.MailAccount() + host.MailProvider();
    });
    if (product.row == kNoRow || !priceMatches) return;

    const Text recipient = memo.qqNumber + context.buyerMailSuffix;
    Text error = GBK("QQ号码无效");
    if (IsQqNumber(memo.qqNumber)) {
        error = context.mail.Send(DeliveryMailSubject(product.content),
                                  DeliveryMailBody(product.content, record.tradeNumber), recipient,
                                  sender);
    }

    host.RunOnUi([&] {
        if (!error.empty()) {
            writeStatus(host, monitorRow, GBK("发送失败"));
            host.SaveAfterDelivery();
            return;
        }
        writeStatus(host, monitorRow, GBK("发送成功"));
        RecordList& sold = host.SoldList();
        const int saleRow = sold.AddRow();
        sold.WriteCell(saleRow, 0, toText(saleRow + 1));
        sold.WriteCell(saleRow, 1, memo.identifier);
        sold.WriteCell(saleRow, 2, product.content);
        sold.WriteCell(saleRow, 3, record.tradeNumber);
        sold.WriteCell(saleRow, 4, recipient);
        sold.WriteCell(saleRow, 5, record.amount);
        sold.WriteCell(saleRow, 6, GBK("成功 ") + toText(currentTime()));
        // The seller may have deleted the product meanwhile; then nothing else is removed.
        RecordList& products = host.ProductList();
        const int productRow = products.IndexOf(product.row);
        if (productRow >= 0) products.DeleteRow(productRow);
        host.SaveAfterDelivery();
    });
}

}  // namespace qelt
