#include "monitor/pending_sales.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"

namespace qelt {
namespace {

void addRow(RecordList& list, std::vector<Text> cells) {
    cells.insert(cells.begin(), toText(list.RowCount() + 1));
    list.AppendRows({cells});
}

TEST(SettleInterruptedSales, DropsOnlySalesWhoseKeyIsStillInStock) {
    RecordList products(3), sold(6);
    addRow(products, {"1fcs", "key-a", "0.01"});
    addRow(products, {"1fcs", "key-c", "0.02"});
    const Text sending = SaleBeingSentMark() + GBK("2026年12月20日");
    addRow(sold, {"1fcs", "key-a", "T1", "1@qq.com", "0.01", sending});  // cut short: in stock
    addRow(sold, {"1fcs", "key-b", "T2", "2@qq.com", "0.01", sending});  // may have been mailed
    addRow(sold, {"1fcs", "key-c", "T3", "3@qq.com", "0.01", sending});  // another price in stock
    addRow(sold, {"1fcs", "key-a", "T0", "0@qq.com", "0.01", GBK("成功 2026年12月1日")});

    EXPECT_TRUE(SettleInterruptedSales(products, sold));
    ASSERT_EQ(sold.RowCount(), 3);
    EXPECT_EQ(sold.ReadCell(0, 3), "T2");
    EXPECT_EQ(sold.ReadCell(1, 3), "T3");
    EXPECT_EQ(sold.ReadCell(2, 3), "T0");
    EXPECT_FALSE(SettleInterruptedSales(products, sold));
}

}  // namespace
}  // namespace qelt
