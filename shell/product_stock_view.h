#pragma once
// The stock of each product on the stock page, under the keys: identifier, price, keys left
// and sold, and its low-stock threshold, which the seller sets per product (kept in
// qelt.ini as ProductStockLowThresholds, stock/stock_thresholds.h; the shop's threshold, set
// in 挂机设置, for the others).
//
// The lists are counted the first time the table is shown, then followed through their
// views' signals, a row at a time: a sale reads no list again. The table is drawn at most
// once per turn of the window's events, and only while it can be seen.

#include <QWidget>
#include <optional>

#include "stock/product_stock.h"

class QAbstractItemModel;
class QTableView;

namespace qelt {

class ProductStockModel;
class RecordList;
class SettingsSaver;
class ShopHealth;

class ProductStockView final : public QWidget {
  public:
    // productsModel: the product list view's model over products.
    ProductStockView(const RecordList& products, QAbstractItemModel& productsModel,
                     QWidget* parent = nullptr);

    // The sales from sold, followed through its view's model.
    void FollowSold(const RecordList& sold, QAbstractItemModel& soldModel);
    // The thresholds: read from and set in health, each change kept through saver.
    void Attach(ShopHealth& health, SettingsSaver& saver);

    QTableView* Table() const { return table_; }
    // The header and a few products high: the box of keys above takes the rest of the group.
    QSize sizeHint() const override;
    ProductStockModel* Model() const { return model_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void follow(ProductStock::Side side, const RecordList& list, QAbstractItemModel& model);
    // Asks for a redraw after the changes of this turn.
    void changed();
    void refresh();

    const RecordList& products_;
    const RecordList* sold_ = nullptr;
    ProductStock stock_;
    // Counted since the first show; until then the lists' changes are not followed.
    bool counted_ = false;
    bool refreshAsked_ = false;
    bool stale_ = true;
    QTableView* table_ = nullptr;
    ProductStockModel* model_ = nullptr;
};

}  // namespace qelt
