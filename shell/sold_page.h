#pragma once
// Page 2, "已发货商品": the goods delivered, in the group "| 已销售商品记录 |", with the sales
// figures and the export below it.

#include <QWidget>

namespace qelt {

class BackgroundTask;
class ListGroup;
class RecordStore;

class SoldPage final : public QWidget {
    Q_OBJECT
  public:
    explicit SoldPage(RecordStore& store, QWidget* parent = nullptr);

    ListGroup* Sold() const { return sold_; }

    // What the export button does once the seller has chosen the file; nothing while an
    // export runs.
    void ExportTo(const QString& path);
    bool Busy() const;

  signals:
    void exportFinished();

  private:
    void showStatistics();

    RecordStore& store_;
    ListGroup* sold_;
    BackgroundTask* task_;
    QWidget* exportButton_ = nullptr;
};

}  // namespace qelt
