#include "monitor/pending_sales.h"

#include "platform/base/codepage.h"

namespace qelt {

const Text& SaleBeingSentMark() {
    return GBK("发送中 ");
}

bool SettleInterruptedSales(const RecordList& products, RecordList& sold) {
    bool changed = false;
    for (int row = sold.RowCount() - 1; row >= 0; --row) {
        if (sold.ReadCell(row, 6).rfind(SaleBeingSentMark(), 0) != 0) continue;
        for (int product = products.FindRow(1, sold.ReadCell(row, 1)); product >= 0;
             product = products.FindRow(1, sold.ReadCell(row, 1), product + 1)) {
            if (products.ReadCell(product, 2) == sold.ReadCell(row, 2) &&
                products.ReadCell(product, 3) == sold.ReadCell(row, 5)) {
                sold.DeleteRow(row);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

}  // namespace qelt
