#include "shell/stock_add_notes.h"

#include <algorithm>
#include <set>

#include "platform/base/codepage.h"
#include "records/record_columns.h"

namespace qelt {

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool IsRecordPageAmount(std::string_view price) {
    const std::size_t point = price.find('.');
    if (point == std::string_view::npos || price.size() - point != 3) return false;
    if (!digit(price[point + 1]) || !digit(price[point + 2])) return false;
    // "1234", or "1,234" with a comma before each group of three digits.
    std::string_view whole = price.substr(0, point);
    bool first = true;
    for (;;) {
        const std::size_t comma = whole.find(',');
        const std::string_view group = whole.substr(0, comma);
        if (group.empty() || (!first && group.size() != 3)) return false;
        for (const char c : group) {
            if (!digit(c)) return false;
        }
        if (comma == std::string_view::npos) return true;
        if (first && group.size() > 3) return false;
        first = false;
        whole.remove_prefix(comma + 1);
    }
}

namespace {

Text notesOf(int withoutIdentifier, const std::set<Text>& badPrices) {
    Text notes;
    if (withoutIdentifier > 0) {
        notes += GBK("\r\n注意：") + toText(withoutIdentifier) +
                 GBK(" 个卡密没有识别符，买家的付款说明无法对应它们，不会自动发货。");
    }
    for (const Text& price : badPrices) {
        notes += GBK("\r\n注意：价格“") + price +
                 GBK("”不是支付宝付款金额的写法（应为两位小数，如 0.01、5.00），"
                     "付款金额永远不会与它相同，这些卡密不会自动发货。");
    }
    return notes;
}

}  // namespace

Text StockAddNotes(std::span<const StockRow> rows) {
    int withoutIdentifier = 0;
    std::set<Text> badPrices;
    for (const StockRow& row : rows) {
        if (row.identifier.empty()) ++withoutIdentifier;
        if (!IsRecordPageAmount(row.price)) badPrices.insert(row.price);
    }
    return notesOf(withoutIdentifier, badPrices);
}

Text StockAddNotes(const RecordList& products, int first, int count) {
    int withoutIdentifier = 0;
    std::set<Text> badPrices;
    for (int row = std::max(0, first); row < products.RowCount() && row < first + count; ++row) {
        if (products.ReadCell(row, ProductColumn::Identifier).empty()) ++withoutIdentifier;
        const std::string_view price = products.ReadCell(row, ProductColumn::Price);
        if (!IsRecordPageAmount(price)) badPrices.emplace(price);
    }
    return notesOf(withoutIdentifier, badPrices);
}

}  // namespace qelt
