#include "stock/add_stock.h"

#include <utility>
#include <vector>

namespace qelt {

TextList StockLines(std::string_view content) {
    return splitText(content, "\r\n");
}

Text StagingText(const StockBatch& batch) {
    Text staged;
    for (const Text& line : StockLines(batch.content)) {
        staged += batch.identifier + "#" + line + "#" + batch.price + "\r\n";
    }
    return staged;
}

int AddStock(RecordList& products, const StockBatch& batch) {
    const TextList lines = StockLines(batch.content);
    std::vector<std::vector<Text>> rows;
    rows.reserve(lines.size());
    int position = products.RowCount();
    for (const Text& line : lines) {
        rows.push_back({toText(++position), batch.identifier, line, batch.price});
    }
    products.AppendRows(std::move(rows));
    return static_cast<int>(lines.size());
}

}  // namespace qelt
