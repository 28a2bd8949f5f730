#pragma once
// The state history the seller reads: every change of the shop's state with its time and its
// reason, newest first. A window of its own that never blocks the main one.

#include <QDialog>

#include "health/shop_health.h"

class QLabel;
class QTableWidget;

namespace qelt {

class HealthHistoryDialog final : public QDialog {
  public:
    explicit HealthHistoryDialog(QWidget* parent = nullptr);

    // The changes as ShopHealth::History gives them, oldest first, and what keeps them from
    // being saved (GBK, empty when nothing); Show brings the window up.
    void Fill(const std::vector<HealthReport>& history, const Text& problem);
    void Show(const std::vector<HealthReport>& history, const Text& problem);
    QTableWidget* Table() const { return table_; }

  private:
    QTableWidget* table_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace qelt
