#include "shell/product_stock_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "health/shop_health.h"
#include "records/record_list.h"
#include "shell/controls.h"
#include "shell/product_stock_model.h"
#include "shell/settings_saver.h"
#include "stock/stock_thresholds.h"

namespace qelt {

namespace {

// The threshold's editor: a number of keys, or "默认" for the shop's threshold.
class ThresholdDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* box = new QSpinBox(parent);
        box->setObjectName(QStringLiteral("数值框_商品库存提醒"));
        box->setRange(-1, kMostStockLowThreshold);
        box->setSpecialValueText(QStringLiteral("默认"));
        box->setFrame(false);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QSpinBox*>(editor)->setValue(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* box = static_cast<QSpinBox*>(editor);
        box->interpretText();
        model->setData(index, box->value(), Qt::EditRole);
    }
};

}  // namespace

ProductStockView::ProductStockView(const RecordList& products, QAbstractItemModel& productsModel,
                                   QWidget* parent)
    : QWidget(parent), products_(products), model_(new ProductStockModel(this)) {
    setObjectName(QStringLiteral("外形框_各商品库存"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* title = makeLabel(this, QStringLiteral("标签_各商品库存"), QStringLiteral("各商品库存"));
    layout->addWidget(title);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("表格_各商品库存"));
    table_->setAccessibleName(title->text());
    table_->setModel(model_);
    table_->setItemDelegateForColumn(ProductStockColumn::Threshold, new ThresholdDelegate(table_));
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    // The add group's width: the threshold's column takes what is left, "3（默认）" whole.
    const int widths[] = {72, 56, 40, 40};
    for (int column = 0; column < 4; ++column)
        table_->setColumnWidth(column, widths[column]);
    layout->addWidget(table_, 1);
    title->setBuddy(table_);
    follow(ProductStock::Side::Stock, products_, productsModel);
}

QSize ProductStockView::sizeHint() const {
    return {QWidget::sizeHint().width(), 5 * table_->verticalHeader()->defaultSectionSize()};
}

void ProductStockView::FollowSold(const RecordList& sold, QAbstractItemModel& soldModel) {
    sold_ = &sold;
    follow(ProductStock::Side::Sold, sold, soldModel);
    counted_ = false;
    changed();
}

void ProductStockView::Attach(ShopHealth& health, SettingsSaver& saver) {
    model_->SetThresholds(&health, [&saver](const ProductThresholds& thresholds) {
        saver.Save({{Text(kProductThresholdsSetting), ProductThresholdsValue(thresholds)}});
    });
}

void ProductStockView::follow(ProductStock::Side side, const RecordList& list,
                              QAbstractItemModel& model) {
    const RecordList* rows = &list;
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this, side, rows](const QModelIndex&, int first, int last) {
                if (counted_) stock_.RowsAdded(side, *rows, first, last);
                changed();
            });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, side, rows](const QModelIndex&, int first, int last) {
                if (counted_) stock_.RowsRemoving(side, *rows, first, last);
                changed();
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this, side, rows](const QModelIndex& from, const QModelIndex& to) {
                if (!counted_) return;
                stock_.CellsChanged(side, *rows, from.row(), to.row(), from.column(), to.column());
                changed();
            });
    connect(&model, &QAbstractItemModel::modelReset, this, [this, side, rows] {
        if (counted_) stock_.Count(side, *rows);
        changed();
    });
}

void ProductStockView::changed() {
    stale_ = true;
    if (refreshAsked_ || !isVisible()) return;
    refreshAsked_ = true;
    // After the rest of this turn: a sale's row is written a cell at a time.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ProductStockView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) refresh();
}

void ProductStockView::refresh() {
    refreshAsked_ = false;
    if (!isVisible()) return;
    if (!counted_) {
        stock_.Count(ProductStock::Side::Stock, products_);
        if (sold_) stock_.Count(ProductStock::Side::Sold, *sold_);
        counted_ = true;
    }
    stale_ = false;
    model_->Show(stock_.Figures());
}

}  // namespace qelt
