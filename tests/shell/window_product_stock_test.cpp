// The stock of each product on the stock page: its figures as the lists change, and its own
// low-stock threshold, set in the table, kept in qelt.ini and used by the next delivery.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>

#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/record_columns.h"
#include "settings/settings.h"
#include "shell/health_status_line.h"
#include "shell/main_window.h"
#include "shell/page_selection.h"
#include "shell/product_stock_model.h"
#include "shell/product_stock_view.h"
#include "shell/settings_saver.h"
#include "shell/stock_page.h"
#include "shell/window_health.h"
#include "stock/stock_thresholds.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

using ProductStockWindow = WindowTest;

// Each row as the seller reads it: identifier, price, left, sold, threshold.
std::vector<std::vector<std::string>> shownRows(const QTableView* table) {
    std::vector<std::vector<std::string>> rows;
    const QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.push_back(model->index(row, column).data().toString().toStdString());
        rows.push_back(cells);
    }
    return rows;
}

// A sale as the delivery makes it on the window's thread: the key out of stock, the sale row
// added and written cell by cell.
void sell(MainWindow& window, int productRow) {
    RecordList& products = window.ProductList();
    const Text identifier(products.ReadCell(productRow, ProductColumn::Identifier));
    const Text key(products.ReadCell(productRow, ProductColumn::Content));
    const Text price(products.ReadCell(productRow, ProductColumn::Price));
    products.DeleteRow(productRow);
    RecordList& sold = window.SoldList();
    const int row = sold.AddRow();
    sold.WriteCell(row, SoldColumn::Identifier, identifier);
    sold.WriteCell(row, SoldColumn::Content, key);
    sold.WriteCell(row, SoldColumn::Amount, price);
    sold.WriteCell(row, SoldColumn::Status, GBK("成功 2015年2月23日9时5分"));
}

TEST_F(ProductStockWindow, ShowsEachProductsFiguresAndFollowsTheLists) {
    writeData(ListKind::Products,
              "2abc----k1----1.00\r\n2abc----k2----1.50\r\n1fcs----k3----0.01\r\n");
    writeData(ListKind::Sold, "9old----z----5.00----2015----1@qq.com----5.00----" +
                                  GBK("成功 2015年2月23日9时5分") + "\r\n");
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    settle();
    const QTableView* table = find<QTableView>(QStringLiteral("表格_各商品库存"));
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(shownRows(table), (Rows{{"1fcs", "0.01", "1", "0", "3（默认）"},
                                      {"2abc", "1.00 / 1.50", "2", "0", "3（默认）"},
                                      {"9old", "5.00", "0", "1", "3（默认）"}}));

    // The sample keys added through the page's own button; a sale of the last 1fcs key.
    click(QStringLiteral("按钮_添加"));
    sell(*window, 2);
    settle();
    EXPECT_EQ(shownRows(table), (Rows{{"1fcs", "0.01", "5", "1", "3（默认）"},
                                      {"2abc", "1.00 / 1.50", "2", "0", "3（默认）"},
                                      {"9old", "5.00", "0", "1", "3（默认）"}}));
    // Stock at or below its threshold reads red, with why.
    const QModelIndex twoLeft = table->model()->index(1, ProductStockColumn::Left);
    EXPECT_TRUE(twoLeft.data(Qt::ForegroundRole).isValid());
    EXPECT_NE(twoLeft.data(Qt::ToolTipRole).toString().indexOf(QStringLiteral("库存不足")), -1);

    // Changes made while another page is shown are there when the page comes back.
    window->Pages()->setCurrentIndex(kSoldPage);
    window->SoldList().ClearRows();
    window->Pages()->setCurrentIndex(kStockPage);
    settle();
    EXPECT_EQ(shownRows(table), (Rows{{"1fcs", "0.01", "5", "0", "3（默认）"},
                                      {"2abc", "1.00 / 1.50", "2", "0", "3（默认）"}}));
}

TEST_F(ProductStockWindow, AProductsOwnThresholdIsKeptAndWarnsAtItsOwnCount) {
    writeData(ListKind::Products, "1fcs----k1----0.01\r\n2abc----k2----1.00\r\n");
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    settle();
    auto* table = find<QTableView>(QStringLiteral("表格_各商品库存"));
    // The seller double-clicks 1fcs's threshold and types 10 in the box.
    const QModelIndex cell = table->model()->index(0, ProductStockColumn::Threshold);
    table->edit(cell);
    auto* box = table->findChild<QSpinBox*>(QStringLiteral("数值框_商品库存提醒"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->specialValueText(), QStringLiteral("默认"));
    EXPECT_EQ(box->value(), -1);
    box->setValue(10);
    table->itemDelegateForColumn(ProductStockColumn::Threshold)
        ->setModelData(box, table->model(), cell);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("10"));
    EXPECT_EQ(window->Health().StockLowThresholdOf("1fcs"), 10);
    EXPECT_EQ(window->Health().StockLowThresholdOf("2abc"), 3);

    // The next delivery of 1fcs leaving 10 keys warns; 2abc keeps the shop's threshold.
    window->Health().StockLeft("2abc", 10);
    window->Health().StockLeft("1fcs", 10);
    settle();
    const QLabel* alert = window->HealthView().PageLine()->Alert();
    EXPECT_NE(alert->text().indexOf(QStringLiteral("“1fcs”只剩 10 个卡密")), -1)
        << alert->text().toStdString();

    // Kept in qelt.ini, and read back by the next start.
    window->Saver().Flush();
    const Text ini = bytesToText(platform::readFileContent(temp.path() + "/qelt.ini").bytes);
    EXPECT_NE(ini.find("ProductStockLowThresholds=1fcs\t10\n"), Text::npos) << ini;
    closeWindow();
    settings = Settings::Load(temp.path());
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    settle();
    table = find<QTableView>(QStringLiteral("表格_各商品库存"));
    EXPECT_EQ(window->Health().StockLowThresholdOf("1fcs"), 10);
    EXPECT_EQ(shownRows(table)[0][ProductStockColumn::Threshold], "10");

    // 默认 gives it the shop's threshold again, and the line in qelt.ini goes empty.
    table->model()->setData(table->model()->index(0, ProductStockColumn::Threshold), -1);
    EXPECT_EQ(window->Health().StockLowThresholdOf("1fcs"), 3);
    EXPECT_EQ(shownRows(table)[0][ProductStockColumn::Threshold], "3（默认）");
    window->Saver().Flush();
    EXPECT_TRUE(ParseProductThresholds(Settings::Load(temp.path()).Value(kProductThresholdsSetting))
                    .empty());
}

}  // namespace
}  // namespace qelt::test
