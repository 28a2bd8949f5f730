#include "tests/monitor/record_page.h"

#include <string>

#include "platform/base/codepage.h"

namespace qelt::test {

namespace {

std::string tabs(int n) {
    return std::string(static_cast<std::size_t>(n), '\t');
}
std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}
const std::string kCrLf = "\r\n";

// The furniture that stands around the table: style sheets, scripts, navigation, help
// texts, in the mix of ASCII markup and Chinese text that the real page has.
Text furniture(int seed) {
    Text out;
    out += "<div class=\"ui-tip\" id=\"tip-" + std::to_string(seed) + "\">" + kCrLf;
    out += tabs(2) + "<p class=\"ui-tip-text\">" +
           GBK("温馨提示：交易记录仅显示最近三个月的数据，如需查询更早的记录，请使用高级筛选。") +
           "</p>" + kCrLf;
    out += tabs(2) + "<a href=\"https://help.alipay.example/lab/help_detail.htm?id=" +
           std::to_string(1000 + seed) + "\" target=\"_blank\" seed=\"" + std::to_string(seed) +
           "\">" + GBK("查看帮助") + "</a>" + kCrLf;
    out += "<script type=\"text/javascript\">" + kCrLf;
    out += tabs(1) +
           "seajs.use(['arale/dialog/1.3.0/dialog', 'alipay/record/2.1.4/item'], "
           "function (Dialog, Item) { Item.bind('#J-item-" +
           std::to_string(seed) + "', { confirm: '" + GBK("确认要删除这条记录吗？") + "' }); });" +
           kCrLf;
    out += "</script>" + kCrLf;
    for (int i = 0; i < 3; ++i) {
        out += tabs(2) + "<div class=\"ui-detail fn-hide\" data-index=\"" + std::to_string(i) +
               "\"><span class=\"ui-detail-title\">" + GBK("交易说明") + "</span>" +
               GBK("付款方在备注中填写的内容会显示在这里；退款、转账与充值记录另见资金流水。") +
               "<em class=\"ft-gray\">&nbsp;|&nbsp;</em><a href=\"/record/advanced.htm\">" +
               GBK("高级筛选") + "</a></div>" + kCrLf;
    }
    out += "</div>" + kCrLf;
    return out;
}

}  // namespace

Text recordRow(const PageRow& row) {
    Text r;
    r += tabs(6) + "<tr id=\"J-item-" + row.tradeNumber + "\" class=\"J-item \">" + kCrLf;
    r += tabs(7) + spaces(3) +
         "<td class=\"select\"><input type=\"checkbox\" name=\"id\" value=\"" + row.tradeNumber +
         "\" /></td>" + kCrLf;
    r += tabs(7) + spaces(3) + "<td class=\"tradeNo ft-gray\">" + kCrLf;
    r += tabs(8) + "<div class=\"consumeBizNo\">" + kCrLf;
    r += tabs(8) + spaces(3) + row.tradeNumber + tabs(8) + "</div>" + kCrLf;
    r += tabs(7) + spaces(3) + "</td>" + kCrLf;
    r += tabs(7) + spaces(3) + "<td class=\"time\">" + row.time + "</td>" + kCrLf;
    r += tabs(1) + spaces(27) + "<td class=\"info\">" + kCrLf;
    r += tabs(8) + "<ul>" + kCrLf;
    r += tabs(17) + "<li class=\"name\">" + kCrLf;
    r += tabs(40) + row.memo + kCrLf;
    r += tabs(9) + "</li>" + kCrLf;
    r += tabs(37) + spaces(32) + "</ul>" + kCrLf;
    r += tabs(9) + spaces(27) + "</td>" + kCrLf;
    r += tabs(7) + spaces(3) + tabs(9) + "<td class=\"amount " +
         (row.income ? "income" : "outlay") + "\">" + row.amount + "</td>" + kCrLf;
    r += tabs(7) + spaces(3) + "<td class=\"other\">" + GBK("对方：张晓明 zhang***@example.com") +
         "</td>" + kCrLf;
    r += tabs(7) + spaces(3) + "<td class=\"status\">" + GBK("交易成功") + "</td>" + kCrLf;
    r += tabs(7) + spaces(3) +
         "<td class=\"action\"><a href=\"/record/detail.htm?tradeNo=" + row.tradeNumber + "\">" +
         GBK("详情") + "</a> | <a class=\"J-delete\" href=\"#\">" + GBK("删除") + "</a></td>" +
         kCrLf;
    r += tabs(6) + "</tr>" + kCrLf;
    return r;
}

Text recordPage(const std::vector<PageRow>& rows, const std::optional<Text>& total) {
    Text page;
    page += "<!DOCTYPE html>" + kCrLf + "<html>" + kCrLf + "<head>" + kCrLf;
    page += "<meta charset=\"gbk\" />" + kCrLf + "<title>" + GBK("交易记录 - 支付宝") + "</title>" +
            kCrLf;
    page += "<style type=\"text/css\">" + kCrLf;
    for (int i = 0; i < 40; ++i) {
        page += ".ui-record-" + std::to_string(i) +
                " td { padding: 6px 10px; border-bottom: 1px solid #e5e5e5; color: #333; }" + kCrLf;
    }
    page += "</style>" + kCrLf + "</head>" + kCrLf + "<body>" + kCrLf;
    for (int i = 0; i < 8; ++i)
        page += furniture(i);
    page += "<table class=\"ui-record-table\" id=\"tradeRecordsIndex\">" + kCrLf;
    page += tabs(5) + "<thead><tr><th>" + GBK("创建时间") + "</th><th>" + GBK("名称") +
            "</th><th>" + GBK("金额") + "</th><th>" + GBK("状态") + "</th></tr></thead>" + kCrLf;
    page += tabs(5) + "<tbody>" + kCrLf;
    int n = 0;
    for (const PageRow& row : rows) {
        page += recordRow(row);
        page += furniture(100 + n++);
    }
    page += tabs(5) + "</tbody>" + kCrLf + "</table>" + kCrLf;
    page += "<div class=\"page\">" + GBK("第1-20条，共") +
            total.value_or(std::to_string(rows.size())) + GBK(" 条") + "</div>" + kCrLf;
    page += "</body>" + kCrLf + "</html>" + kCrLf;
    return page;
}

std::vector<PageRow> sampleRows(int count) {
    std::vector<PageRow> rows;
    for (int i = 0; i < count; ++i) {
        PageRow row;
        row.tradeNumber = "2015022321001004" + std::to_string(100000000 + i);
        row.time = "2015.02.23 " + std::to_string(10 + i % 10) + ":" + std::to_string(10 + i % 50);
        row.memo = i % 2 == 0 ? GBK("付款-1ycs|") + std::to_string(135792468 + i)
                              : GBK("转账 卡密购买 2ycs|") + std::to_string(246813579 + i);
        row.amount = std::to_string(1 + i % 9) + ".00";
        rows.push_back(row);
    }
    return rows;
}

}  // namespace qelt::test
