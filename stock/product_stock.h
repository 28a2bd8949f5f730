#pragma once
// The stock of each product (identifier) as the stock page shows it: the prices its keys are
// offered at, the keys left and the keys sold. Counted once from the product and sold lists,
// then kept by the changes the lists tell (a delivery is one row out of one list and one
// into the other): no list is read again for a sale.
//
// A row that comes in without its identifier or price and gets them after (a sale row is
// added, then written cell by cell) is counted again as they are written. Any other change of
// an identifier or a price in place is not followed: that list is counted again.

#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/record_list.h"
#include "text/text.h"

namespace qelt {

struct ProductFigures {
    Text identifier;
    // The prices of its keys in stock, in byte order; when none is left, the amounts its
    // sales were paid.
    std::vector<Text> prices;
    int left = 0;
    int sold = 0;

    bool operator==(const ProductFigures&) const = default;
};

class ProductStock {
  public:
    enum class Side { Stock, Sold };

    // Every row of that side's list counted again (a load, a clear, a backup restored).
    void Count(Side side, const RecordList& list);
    // Rows first..last (inclusive) are in the list now / are still in it, about to go.
    void RowsAdded(Side side, const RecordList& list, int first, int last);
    void RowsRemoving(Side side, const RecordList& list, int first, int last);
    // Cells of rows first..last, columns firstColumn..lastColumn were written.
    void CellsChanged(Side side, const RecordList& list, int first, int last, int firstColumn,
                      int lastColumn);

    // Each product in stock or sold, by identifier in byte order.
    std::vector<ProductFigures> Figures() const;
    // One product; left and sold 0 for one never seen.
    ProductFigures Of(std::string_view identifier) const;

  private:
    using Prices = std::map<Text, int, std::less<>>;  // price → rows
    struct Product {
        Prices inStock;
        Prices paid;
    };
    struct Counted {
        Text identifier;
        Text price;
    };
    struct SideRows {
        // Rows added without their identifier or price, and what they were counted as.
        std::unordered_map<RowId, Counted> unfilled;
    };
    static int identifierColumn(Side side);
    static int priceColumn(Side side);
    SideRows& rowsOf(Side side) { return side == Side::Stock ? stockRows_ : soldRows_; }
    void add(Side side, std::string_view identifier, std::string_view price, int delta);
    void dropEmpty(std::string_view identifier);

    std::map<Text, Product, std::less<>> products_;
    SideRows stockRows_;
    SideRows soldRows_;
};

}  // namespace qelt
