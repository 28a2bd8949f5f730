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
    return AddStockRows(products, StockRows(batch), {}, false);
}

std::vector<StockRow> StockRows(const StockBatch& batch) {
    std::vector<StockRow> rows;
    for (Text& line : StockLines(batch.content))
        rows.push_back({batch.identifier, std::move(line), batch.price});
    return rows;
}

int AddStockRows(RecordList& products, std::span<const StockRow> rows,
                 std::span<const DuplicateKind> kinds, bool skipDuplicates) {
    std::vector<std::vector<Text>> cells;
    cells.reserve(rows.size());
    int position = products.RowCount();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (skipDuplicates && k < kinds.size() && kinds[k] != DuplicateKind::None) continue;
        cells.push_back({toText(++position), rows[k].identifier, rows[k].key, rows[k].price});
    }
    const int added = static_cast<int>(cells.size());
    products.AppendRows(std::move(cells));
    return added;
}

}  // namespace qelt
