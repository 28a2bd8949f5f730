#include "shell/product_stock_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"

namespace qelt {

ProductStockModel::ProductStockModel(QObject* parent) : QAbstractTableModel(parent) {}

void ProductStockModel::SetThresholds(ShopHealth* health,
                                      std::function<void(const ProductThresholds&)> kept) {
    health_ = health;
    kept_ = std::move(kept);
    refill();
}

void ProductStockModel::Show(std::vector<ProductFigures> figures) {
    figures_ = std::move(figures);
    refill();
}

void ProductStockModel::refill() {
    std::vector<ProductFigures> rows = figures_;
    if (health_) {
        for (const auto& [identifier, threshold] : health_->ProductStockLowThresholds()) {
            const auto at = std::lower_bound(
                rows.begin(), rows.end(), identifier,
                [](const ProductFigures& row, const Text& id) { return row.identifier < id; });
            if (at == rows.end() || at->identifier != identifier)
                rows.insert(at, ProductFigures{identifier, {}, 0, 0});
        }
    }
    const bool sameProducts =
        std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                   [](const auto& a, const auto& b) { return a.identifier == b.identifier; });
    if (!sameProducts) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // The same products: only the rows whose figures moved are drawn again (a sale is one).
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] == rows_[row]) continue;
        rows_[row] = std::move(rows[row]);
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, ProductStockColumn::Count - 1));
    }
}

int ProductStockModel::thresholdOf(const Text& identifier) const {
    return health_ ? health_->StockLowThresholdOf(identifier) : 0;
}

bool ProductStockModel::ownThreshold(const Text& identifier) const {
    return health_ && health_->ProductStockLowThresholds().count(identifier) > 0;
}

void ProductStockModel::SetThreshold(const Text& identifier, std::optional<int> threshold) {
    if (!health_) return;
    health_->SetProductStockLowThreshold(identifier, threshold);
    if (kept_) kept_(health_->ProductStockLowThresholds());
    refill();
    // The threshold column of every row: a product given back to the shop's threshold reads
    // it again, and the row of a product that had only its threshold is gone.
    if (!rows_.empty())
        emit dataChanged(index(0, ProductStockColumn::Threshold),
                         index(rowCount() - 1, ProductStockColumn::Threshold));
}

int ProductStockModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ProductStockModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ProductStockColumn::Count;
}

QVariant ProductStockModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ProductFigures& row = rows_[static_cast<std::size_t>(index.row())];
    const int threshold = thresholdOf(row.identifier);
    const bool low = health_ && row.left <= threshold;
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case ProductStockColumn::Identifier:
                    return platform::gbkToQString(row.identifier);
                case ProductStockColumn::Price: {
                    QStringList prices;
                    for (const Text& price : row.prices)
                        prices << platform::gbkToQString(price);
                    return prices.join(QStringLiteral(" / "));
                }
                case ProductStockColumn::Left:
                    return row.left;
                case ProductStockColumn::Sold:
                    return row.sold;
                case ProductStockColumn::Threshold:
                    if (!health_) return {};
                    return ownThreshold(row.identifier)
                               ? QString::number(threshold)
                               : QStringLiteral("%1（默认）").arg(threshold);
            }
            return {};
        case Qt::EditRole:
            if (index.column() != ProductStockColumn::Threshold) return data(index);
            // -1: the shop's threshold (the editor's "默认").
            return ownThreshold(row.identifier) ? threshold : -1;
        case Qt::ForegroundRole:
            if (low && index.column() == ProductStockColumn::Left)
                return QBrush(QColor(0xc0, 0x1c, 0x28));
            return {};
        case Qt::ToolTipRole:
            if (index.column() == ProductStockColumn::Threshold)
                return QStringLiteral(
                    "剩余卡密降到这个数时提醒；双击修改，选“默认”则用挂机设置中的值");
            if (low && index.column() == ProductStockColumn::Left)
                return QStringLiteral("库存不足：剩余 %1 个，提醒值 %2")
                    .arg(row.left)
                    .arg(threshold);
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(index.column() == ProductStockColumn::Identifier
                                           ? Qt::AlignLeft | Qt::AlignVCenter
                                           : Qt::AlignCenter);
    }
    return {};
}

bool ProductStockModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != ProductStockColumn::Threshold ||
        index.row() >= rowCount() || !health_) {
        return false;
    }
    bool number = false;
    const int threshold = value.toInt(&number);
    if (!number) return false;
    const Text identifier = rows_[static_cast<std::size_t>(index.row())].identifier;
    SetThreshold(identifier, threshold < 0 ? std::nullopt : std::optional<int>(threshold));
    return true;
}

QVariant ProductStockModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char16_t* const headers[] = {u"识别符", u"价格", u"剩余", u"已售", u"库存提醒"};
    if (section < 0 || section >= ProductStockColumn::Count) return {};
    return QString::fromUtf16(headers[section]);
}

Qt::ItemFlags ProductStockModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ProductStockColumn::Threshold && health_) flags |= Qt::ItemIsEditable;
    return flags;
}

}  // namespace qelt
