#pragma once
// The stock of each product as a Qt table: identifier, price, keys left, keys sold and the
// low-stock threshold that holds for it, its own or the shop's (the seller edits that cell).
// The figures come from the core's ProductStock (stock/product_stock.h), the thresholds from
// the shop's health, which the next delivery asks.

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <vector>

#include "health/shop_health.h"
#include "stock/product_stock.h"

namespace qelt {

namespace ProductStockColumn {
enum : int { Identifier, Price, Left, Sold, Threshold, Count };
}

class ProductStockModel final : public QAbstractTableModel {
  public:
    explicit ProductStockModel(QObject* parent = nullptr);

    // Where the thresholds are read and set; kept is told the products' own thresholds after
    // each change, to keep them.
    void SetThresholds(ShopHealth* health, std::function<void(const ProductThresholds&)> kept);
    // The figures as they are now, and the products that have only a threshold of their own.
    void Show(std::vector<ProductFigures> figures);
    // A product's own threshold; none gives it the shop's again.
    void SetThreshold(const Text& identifier, std::optional<int> threshold);
    const ProductFigures& RowFigures(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    int thresholdOf(const Text& identifier) const;
    bool ownThreshold(const Text& identifier) const;
    void refill();

    ShopHealth* health_ = nullptr;
    std::function<void(const ProductThresholds&)> kept_;
    std::vector<ProductFigures> figures_;
    // figures_ and the products with only a threshold of their own, by identifier.
    std::vector<ProductFigures> rows_;
};

}  // namespace qelt
