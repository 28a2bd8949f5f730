#include "stock/stock_messages.h"

#include <algorithm>
#include <string>
#include <utility>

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

Text ImportResult(const StockImportSummary& import, int added, bool skipped) {
    std::string text = "导入完成（文件编码 " + platform::gbkToUtf8(EncodingName(import.encoding)) +
                       "）：" + addedPart(added, import.counts, skipped);
    if (import.unreadableRows > 0) {
        text += "。\r\n" + toText(import.unreadableRows) + " 行无法读取，未导入（第一处在第 " +
                toText(import.firstUnreadableLine) + " 行）";
    }
    return platform::utf8ToGbk(text);
}

}  // namespace qelt

namespace qelt {

Text UnholdableRowMessage(int line, int column, CellFault fault, int more) {
    const char* cell = column == ProductColumn::Identifier ? "识别符"
                       : column == ProductColumn::Price    ? "价格"
                                                           : "卡密";
    std::string what;
    switch (fault) {
        case CellFault::ZeroByte:
            what = "含有空字符（NUL）";
            break;
        case CellFault::LineBreak:
            what = "含有换行符（CR 或 LF）";
            break;
        case CellFault::Separator:
            what = column == ProductColumn::Identifier ? "含有“----”或以“-”结尾"
                                                       : "含有“----”或以“-”开头";
            break;
        case CellFault::None:
            break;
    }
    std::string text = "未添加卡密：";
    text += line > 0 ? "第 " + toText(line) + " 行的" + cell : std::string(cell);
    text += what + "，商品列表文件存不下";
    if (more > 0) text += "（另有 " + toText(more) + " 行也是如此）";
    return platform::utf8ToGbk(text + "。请改正后再添加。");
}

Text UnholdableRowsMessage(std::span<const StockRow> rows) {
    // The box's identifier and price are every row's: told once, without a line.
    const bool shared =
        !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const StockRow& row) {
            return row.identifier == rows[0].identifier && row.price == rows[0].price;
        });
    if (shared) {
        for (const auto& [at, cell] :
             {std::pair<int, std::string_view>{ProductColumn::Identifier, rows[0].identifier},
              {ProductColumn::Price, rows[0].price}}) {
            const CellFault fault = FaultOfCell(cell, at, kProductListColumns);
            if (fault != CellFault::None) return UnholdableRowMessage(0, at, fault, 0);
        }
    }
    int faults = 0;
    int line = 0, column = 0;
    CellFault first = CellFault::None;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const StockRow& row = rows[k];
        const std::pair<int, std::string_view> cells[] = {
            {ProductColumn::Identifier, row.identifier},
            {ProductColumn::Content, row.key},
            {ProductColumn::Price, row.price}};
        for (const auto& [at, cell] : cells) {
            const CellFault fault = FaultOfCell(cell, at, kProductListColumns);
            if (fault == CellFault::None) continue;
            if (faults++ == 0) {
                line = static_cast<int>(k) + 1;
                column = at;
                first = fault;
            }
            break;
        }
    }
    if (faults == 0) return {};
    return UnholdableRowMessage(line, column, first, faults - 1);
}

Text OutOfMemoryMessage(int added) {
    std::string text = "内存不足，无法读取或添加全部卡密";
    text += added > 0 ? "；已添加 " + toText(added) + " 个。" : "；未添加卡密。";
    return platform::utf8ToGbk(text);
}

}  // namespace qelt
