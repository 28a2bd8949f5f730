#include "stock/stock_messages.h"

#include <string>

#include "platform/base/codepage.h"
#include "text/text.h"

namespace qelt {

namespace {

// The messages are written here in UTF-8 and converted once each is whole.

std::string duplicateParts(const DuplicateCounts& counts) {
    std::string parts;
    auto part = [&](int n, const char* what) {
        if (n == 0) return;
        if (!parts.empty()) parts += "，";
        parts += what + toText(n) + " 个";
    };
    part(counts.inStock, "库存中已有 ");
    part(counts.sold, "已售出 ");
    part(counts.inBatch, "本批内重复 ");
    return parts;
}

std::string addedPart(int added, const DuplicateCounts& counts, bool skipped) {
    std::string text = "添加 " + toText(added) + " 个";
    if (counts.Total() == 0) return text;
    return text + (skipped ? "，跳过重复 " : "，其中重复 ") + toText(counts.Total()) + " 个";
}

}  // namespace

Text DuplicateQuestion(const DuplicateCounts& counts) {
    return platform::utf8ToGbk("有 " + toText(counts.Total()) + " 个卡密已存在：" +
                               duplicateParts(counts) +
                               "。\r\n是否跳过这些卡密？\r\n选“是”跳过，选“否”照样添加。");
}

Text AddResult(int added, const DuplicateCounts& counts, bool skipped) {
    if (counts.Total() == 0) return GBK("添加成功");
    return platform::utf8ToGbk("添加成功：" + addedPart(added, counts, skipped));
}

Text ImportResult(const StockImport& import, int added, bool skipped) {
    std::string text = "导入完成（文件编码 " + platform::gbkToUtf8(EncodingName(import.encoding)) +
                       "）：" + addedPart(added, import.counts, skipped);
    if (import.unreadableRows > 0) {
        text += "。\r\n" + toText(import.unreadableRows) + " 行无法读取，未导入（第一处在第 " +
                toText(import.firstUnreadableLine) + " 行）";
    }
    return platform::utf8ToGbk(text);
}

}  // namespace qelt
