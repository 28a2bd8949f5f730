#pragma once
// Page 2, "已发货商品": the goods delivered, in the group "| 已销售商品记录 |".

#include <QWidget>

namespace qelt {

class ListGroup;
class RecordStore;

class SoldPage final : public QWidget {
  public:
    explicit SoldPage(RecordStore& store, QWidget* parent = nullptr);

    ListGroup* Sold() const { return sold_; }

  private:
    ListGroup* sold_;
};

}  // namespace qelt
