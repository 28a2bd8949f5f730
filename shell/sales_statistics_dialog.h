#pragma once
// "销售统计": the sales of the last 30 days as bars, today's, this month's and all sales, and
// per identifier the keys sold, their amount and the keys left in stock. The figures are those
// of the moment the dialog opened.

#include <QDialog>

#include "platform/base/clock.h"
#include "records/record_list.h"
#include "sales/sale_statistics.h"

namespace qelt {

class SalesStatisticsDialog final : public QDialog {
    Q_OBJECT
  public:
    SalesStatisticsDialog(const RecordList& sold, const RecordList& products,
                          const platform::LocalTime& today, QWidget* parent = nullptr);

    const SaleStatistics& Statistics() const { return statistics_; }

  private:
    QWidget* makeTotals();
    QWidget* makeChart();
    QWidget* makeTable();

    SaleStatistics statistics_;
};

}  // namespace qelt
