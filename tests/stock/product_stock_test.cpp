// The stock of each product: counted once, then kept by the changes the lists tell, always
// what counting the lists again gives; and the products' own thresholds as qelt.ini keeps them.
#include "stock/product_stock.h"

#include <gtest/gtest.h>

#include <functional>

#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "stock/stock_thresholds.h"

namespace qelt {
namespace {

using Side = ProductStock::Side;

// What the window does with the list views' signals: each change of a list handed on.
class Following final : public RecordListObserver {
  public:
    Following(ProductStock& stock, Side side, RecordList& list)
        : stock_(stock), side_(side), list_(list) {
        list_.SetObserver(this);
    }
    ~Following() override { list_.SetObserver(nullptr); }

  private:
    void rowsAboutToBeInserted(int first, int last) override {
        first_ = first;
        last_ = last;
    }
    void rowsInserted() override { stock_.RowsAdded(side_, list_, first_, last_); }
    void rowsAboutToBeRemoved(int first, int last) override {
        stock_.RowsRemoving(side_, list_, first, last);
    }
    void rowsRemoved() override {}
    void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) override {
        stock_.CellsChanged(side_, list_, firstRow, lastRow, firstColumn, lastColumn);
    }
    void aboutToReset() override {}
    void reset() override { stock_.Count(side_, list_); }

    ProductStock& stock_;
    Side side_;
    RecordList& list_;
    int first_ = 0;
    int last_ = -1;
};

std::vector<Text> product(const char* identifier, const char* key, const char* price) {
    return {"", identifier, key, price};
}

// A sale as a delivery notes it: the row added empty, then its cells written one by one.
void sell(RecordList& sold, const char* identifier, const char* key, const char* amount) {
    const int row = sold.AddRow();
    sold.WriteCell(row, SoldColumn::Number, toText(row + 1));
    sold.WriteCell(row, SoldColumn::Identifier, identifier);
    sold.WriteCell(row, SoldColumn::Content, key);
    sold.WriteCell(row, SoldColumn::TradeNumber, "2015022321001004");
    sold.WriteCell(row, SoldColumn::Recipient, "135792468@qq.com");
    sold.WriteCell(row, SoldColumn::Amount, amount);
    sold.WriteCell(row, SoldColumn::Status, GBK("成功 2015年2月23日9时5分"));
}

ProductStock counted(const RecordList& products, const RecordList& sold) {
    ProductStock fresh;
    fresh.Count(Side::Stock, products);
    fresh.Count(Side::Sold, sold);
    return fresh;
}

TEST(ProductStock, FollowsEveryChangeOfTheListsAsACountAfresh) {
    RecordList products(kProductListColumns);
    RecordList sold(kSoldListColumns);
    products.AppendRows(
        {product("1fcs", "a", "0.01"), product("1fcs", "b", "0.01"), product("2abc", "c", "1.00")});
    sell(sold, "2abc", "z", "1.00");
    ProductStock stock;
    stock.Count(Side::Stock, products);
    stock.Count(Side::Sold, sold);
    Following followingStock(stock, Side::Stock, products);
    Following followingSold(stock, Side::Sold, sold);

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<ProductFigures> expected;
    };
    RowId taken = kNoRow;
    const Step steps[] = {
        {"as loaded", [] {}, {{"1fcs", {"0.01"}, 2, 0}, {"2abc", {"1.00"}, 1, 1}}},
        {"a delivery: the key out of stock, the sale in",
         [&] {
             taken = products.IdOf(0);
             products.DeleteRow(0);
             sell(sold, "1fcs", "a", "0.01");
         },
         {{"1fcs", {"0.01"}, 1, 1}, {"2abc", {"1.00"}, 1, 1}}},
        {"a refused mail puts the key back",
         [&] { products.RestoreRow(taken, product("1fcs", "a", "0.01")); },
         {{"1fcs", {"0.01"}, 2, 1}, {"2abc", {"1.00"}, 1, 1}}},
        {"keys of a second price and a new product",
         [&] {
             products.AppendRows({product("1fcs", "d", "0.02"), product("3new", "e", "5")});
         },
         {{"1fcs", {"0.01", "0.02"}, 3, 1}, {"2abc", {"1.00"}, 1, 1}, {"3new", {"5"}, 1, 0}}},
        {"the last key of a product sold: its price stays shown",
         [&] {
             products.DeleteRow(products.FindRow(ProductColumn::Identifier, "2abc"));
             sell(sold, "2abc", "c", "1.00");
         },
         {{"1fcs", {"0.01", "0.02"}, 3, 1}, {"2abc", {"1.00"}, 0, 2}, {"3new", {"5"}, 1, 0}}},
        {"the seller deletes selected rows of both lists",
         [&] {
             products.SetSelected(0, true);
             products.SetSelected(products.RowCount() - 1, true);
             products.DeleteSelected();
             sold.SetSelected(0, true);
             sold.DeleteSelected();
         },
         {{"1fcs", {"0.01", "0.02"}, 2, 1}, {"2abc", {"1.00"}, 0, 1}}},
        {"a key's price written in place",
         [&] { products.WriteCell(0, ProductColumn::Price, "0.03"); },
         {{"1fcs", {"0.02", "0.03"}, 2, 1}, {"2abc", {"1.00"}, 0, 1}}},
        {"the stock cleared: products with sales stay",
         [&] { products.ClearRows(); },
         {{"1fcs", {"0.01"}, 0, 1}, {"2abc", {"1.00"}, 0, 1}}},
        {"a product of an empty identifier is one like any other",
         [&] { products.AppendRows({product("", "f", "0.5")}); },
         {{"", {"0.5"}, 1, 0}, {"1fcs", {"0.01"}, 0, 1}, {"2abc", {"1.00"}, 0, 1}}},
        {"the sold list cleared", [&] { sold.ClearRows(); }, {{"", {"0.5"}, 1, 0}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(stock.Figures(), step.expected);
        EXPECT_EQ(stock.Figures(), counted(products, sold).Figures());
    }
    EXPECT_EQ(stock.Of("never"), (ProductFigures{"never", {}, 0, 0}));
}

TEST(ProductStock, EachProductHasItsOwnThresholdOrTheShops) {
    ShopHealth health;
    health.SetStockLowThreshold(3);
    health.SetProductStockLowThresholds(ParseProductThresholds(
        ProductThresholdsValue({{"1fcs", 10}, {"quiet", 0}, {GBK("会员\t年卡"), 1}})));
    std::vector<std::pair<Text, int>> low;
    health.OnStockLow([&](const StockLowEvent& event) {
        EXPECT_EQ(event.threshold, health.StockLowThresholdOf(event.identifier));
        low.emplace_back(event.identifier, event.left);
    });
    struct Sale {
        Text identifier;
        int left;
    } sales[] = {
        {"1fcs", 11},
        {"1fcs", 10},
        {"1fcs", 3},  // its own 10, not the shop's 3
        {"2abc", 4},
        {"2abc", 3},  // the shop's
        {"quiet", 1},
        {"quiet", 0},            // the last key alone
        {GBK("会员\t年卡"), 1},  // a tab in the identifier
    };
    for (const Sale& sale : sales)
        health.StockLeft(sale.identifier, sale.left);
    using Low = std::vector<std::pair<Text, int>>;
    EXPECT_EQ(low, (Low{{"1fcs", 10}, {"2abc", 3}, {"quiet", 0}, {GBK("会员\t年卡"), 1}}));

    // Given back to the shop's threshold.
    health.SetProductStockLowThreshold("1fcs", std::nullopt);
    health.StockLeft("1fcs", 3);
    EXPECT_EQ(low.back(), (std::pair<Text, int>{"1fcs", 3}));
    EXPECT_EQ(health.ProductStockLowThresholds().count("1fcs"), 0u);
}

TEST(ProductStock, ThresholdsInTheSettingsLineSurviveWhatAHandEditCanDo) {
    // One line of qelt.ini, whatever the identifiers hold.
    const ProductThresholds kept{{"1fcs", 5}, {GBK("月卡 "), 0}, {"a\\b=c", 100000}, {"", 2}};
    const Text value = ProductThresholdsValue(kept);
    EXPECT_EQ(value.find_first_of("\r\n"), Text::npos);
    EXPECT_EQ(ParseProductThresholds(value), kept);
    // Lines a hand got wrong are passed over, the others kept.
    const Text edited = "1fcs\\t5\\nbroken\\nneg\\t-1\\nbig\\t100001\\nword\\tfive\\n2abc\\t7";
    EXPECT_EQ(ParseProductThresholds(edited), (ProductThresholds{{"1fcs", 5}, {"2abc", 7}}));
    EXPECT_TRUE(ParseProductThresholds("").empty());
}

}  // namespace
}  // namespace qelt
