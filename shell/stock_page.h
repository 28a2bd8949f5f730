#pragma once
// Page 1, "商品管理": entering card keys in batches on the left, the product list with its
// buttons on the right.

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qelt {

class RecordListView;
class RecordStore;

class StockPage final : public QWidget {
    Q_OBJECT
  public:
    explicit StockPage(RecordStore& store, QWidget* parent = nullptr);

    RecordListView* ProductView() const { return productView_; }

  signals:
    // The seller asked for the sold goods (page 2).
    void soldGoodsRequested();

  private:
    QWidget* makeAddGroup();
    QWidget* makeListGroup();
    void addStock();
    void deleteSelected();
    void clearAll();

    RecordStore& store_;
    QLineEdit* identifierBox_ = nullptr;
    QLineEdit* priceBox_ = nullptr;
    QPlainTextEdit* contentBox_ = nullptr;
    QPlainTextEdit* stagingBox_ = nullptr;
    RecordListView* productView_ = nullptr;
};

}  // namespace qelt
