#pragma once
// The state history the seller reads: every change of the shop's state with its time and its
// reason, newest first. A window of its own that never blocks the main one.

#include <QDialog>

#include "health/shop_health.h"

class QTableWidget;

namespace qelt {

class HealthHistoryDialog final : public QDialog {
  public:
    explicit HealthHistoryDialog(QWidget* parent = nullptr);

    // The changes as ShopHealth::History gives them, oldest first; Show brings the window up.
    void Fill(const std::vector<HealthReport>& history);
    void Show(const std::vector<HealthReport>& history);
    QTableWidget* Table() const { return table_; }

  private:
    QTableWidget* table_ = nullptr;
};

}  // namespace qelt
