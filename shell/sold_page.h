#pragma once
// Page 2, "已发货商品": the goods delivered, in the group "| 已销售商品记录 |", with the sales
// figures and the export below it, and "重新发送" for a buyer whose mail was lost or filtered:
// the selected sale's same key to its same buyer again, served by the desk off the window's
// thread (monitor/sold_resend.h), its answer on the line beside the buttons.

#include <QWidget>

#include "text/text.h"

class QLabel;
class QPushButton;

namespace qelt {

class BackgroundTask;
class ListGroup;
class RecordStore;
class UnservedActions;
struct UnservedAnswer;

class SoldPage final : public QWidget {
    Q_OBJECT
  public:
    SoldPage(RecordStore& store, UnservedActions& actions, QWidget* parent = nullptr);

    ListGroup* Sold() const { return sold_; }

    // What the export button does once the seller has chosen the file; nothing while an
    // export runs.
    void ExportTo(const QString& path);
    bool Busy() const;

  signals:
    void exportFinished();

  private:
    void showStatistics();
    // The trade of the one selected row, when its sale's key may go out again; else empty.
    Text resendable() const;
    void updateResend();
    void showAnswer(const UnservedAnswer& answer);

    RecordStore& store_;
    UnservedActions& actions_;
    QPushButton* resend_ = nullptr;
    QLabel* answer_ = nullptr;
    ListGroup* sold_;
    BackgroundTask* task_;
    QWidget* exportButton_ = nullptr;
};

}  // namespace qelt
