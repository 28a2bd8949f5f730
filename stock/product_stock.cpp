#include "stock/product_stock.h"

#include "records/record_columns.h"

namespace qelt {

namespace {

int total(const std::map<Text, int, std::less<>>& prices) {
    int rows = 0;
    for (const auto& [price, count] : prices)
        rows += count;
    return rows;
}

}  // namespace

int ProductStock::identifierColumn(Side side) {
    if (side == Side::Stock) return ProductColumn::Identifier;
    return SoldColumn::Identifier;
}

int ProductStock::priceColumn(Side side) {
    if (side == Side::Stock) return ProductColumn::Price;
    return SoldColumn::Amount;
}

void ProductStock::add(Side side, std::string_view identifier, std::string_view price, int delta) {
    auto found = products_.find(identifier);
    if (found == products_.end()) {
        if (delta < 0) return;
        found = products_.emplace(Text(identifier), Product{}).first;
    }
    Prices& prices = side == Side::Stock ? found->second.inStock : found->second.paid;
    auto counted = prices.find(price);
    if (counted == prices.end()) {
        if (delta < 0) return;
        counted = prices.emplace(Text(price), 0).first;
    }
    if ((counted->second += delta) <= 0) prices.erase(counted);
    dropEmpty(identifier);
}

void ProductStock::dropEmpty(std::string_view identifier) {
    const auto found = products_.find(identifier);
    if (found != products_.end() && found->second.inStock.empty() && found->second.paid.empty())
        products_.erase(found);
}

void ProductStock::Count(Side side, const RecordList& list) {
    for (auto it = products_.begin(); it != products_.end();) {
        (side == Side::Stock ? it->second.inStock : it->second.paid).clear();
        it = it->second.inStock.empty() && it->second.paid.empty() ? products_.erase(it)
                                                                   : std::next(it);
    }
    rowsOf(side).unfilled.clear();
    RowsAdded(side, list, 0, list.RowCount() - 1);
}

void ProductStock::RowsAdded(Side side, const RecordList& list, int first, int last) {
    SideRows& rows = rowsOf(side);
    for (int row = first; row <= last; ++row) {
        const std::string_view identifier = list.ReadCell(row, identifierColumn(side));
        const std::string_view price = list.ReadCell(row, priceColumn(side));
        if (identifier.empty() || price.empty())
            rows.unfilled[list.IdOf(row)] = {Text(identifier), Text(price)};
        add(side, identifier, price, +1);
    }
}

void ProductStock::RowsRemoving(Side side, const RecordList& list, int first, int last) {
    SideRows& rows = rowsOf(side);
    for (int row = first; row <= last; ++row) {
        const auto unfilled = rows.unfilled.find(list.IdOf(row));
        if (unfilled != rows.unfilled.end()) {
            add(side, unfilled->second.identifier, unfilled->second.price, -1);
            rows.unfilled.erase(unfilled);
            continue;
        }
        add(side, list.ReadCell(row, identifierColumn(side)), list.ReadCell(row, priceColumn(side)),
            -1);
    }
}

void ProductStock::CellsChanged(Side side, const RecordList& list, int first, int last,
                                int firstColumn, int lastColumn) {
    const auto touches = [&](int c) { return firstColumn <= c && c <= lastColumn; };
    if (!touches(identifierColumn(side)) && !touches(priceColumn(side))) return;
    SideRows& rows = rowsOf(side);
    for (int row = first; row <= last; ++row) {
        const auto unfilled = rows.unfilled.find(list.IdOf(row));
        if (unfilled == rows.unfilled.end()) {
            // What the row was counted as is gone: the whole list again.
            Count(side, list);
            return;
        }
        // A row being filled in: moved from what it was counted as to what it holds now.
        const std::string_view identifier = list.ReadCell(row, identifierColumn(side));
        const std::string_view price = list.ReadCell(row, priceColumn(side));
        add(side, unfilled->second.identifier, unfilled->second.price, -1);
        add(side, identifier, price, +1);
        if (identifier.empty() || price.empty()) {
            unfilled->second = {Text(identifier), Text(price)};
        } else {
            rows.unfilled.erase(unfilled);
        }
    }
}

std::vector<ProductFigures> ProductStock::Figures() const {
    std::vector<ProductFigures> figures;
    figures.reserve(products_.size());
    for (const auto& [identifier, product] : products_)
        figures.push_back(Of(identifier));
    return figures;
}

ProductFigures ProductStock::Of(std::string_view identifier) const {
    ProductFigures figures{Text(identifier), {}, 0, 0};
    const auto found = products_.find(identifier);
    if (found == products_.end()) return figures;
    const Product& product = found->second;
    for (const auto& [price, keys] : product.inStock.empty() ? product.paid : product.inStock)
        figures.prices.push_back(price);
    figures.left = total(product.inStock);
    figures.sold = total(product.paid);
    return figures;
}

}  // namespace qelt
