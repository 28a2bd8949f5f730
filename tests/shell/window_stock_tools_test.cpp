// The stock's tools: card keys imported from files, the question about keys already in stock
// or sold, the export of both lists, and the sales figures from the sold page.
#include <gtest/gtest.h>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "records/record_columns.h"
#include "shell/page_selection.h"
#include "shell/sales_statistics_dialog.h"
#include "shell/sold_page.h"
#include "shell/stock_page.h"
#include "tests/monitor/list_rows.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class StockTools : public WindowTest {
  protected:
    StockPage* stockPage() { return window->findChild<StockPage*>(); }
    SoldPage* soldPage() { return window->findChild<SoldPage*>(); }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = temp.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Imports the file and waits until the page has told the outcome.
    void import(const std::string& path) {
        StockPage* page = stockPage();
        QSignalSpy finished(page, &StockPage::taskFinished);
        page->ImportFile(QString::fromStdString(path));
        ASSERT_TRUE(finished.wait(30000));
    }
    void setBoxes(const QString& identifier, const QString& price) {
        find<QLineEdit>(QStringLiteral("编辑框6"))->setText(identifier);
        find<QLineEdit>(QStringLiteral("编辑框2"))->setText(price);
    }
};

struct ImportCase {
    const char* name;
    const char* file;
    std::string bytes;
    std::vector<std::vector<Text>> rows;
    std::string told;  // UTF-8
};

void PrintTo(const ImportCase& c, std::ostream* out) {
    *out << c.name;
}

class StockImportForms : public StockTools, public testing::WithParamInterface<ImportCase> {};

TEST_P(StockImportForms, AddTheFilesKeysAndSayTheEncoding) {
    const ImportCase& c = GetParam();
    writeData(ListKind::Products, "old----k0----1\r\n");
    open();
    setBoxes(QStringLiteral("1fcs"), QStringLiteral("0.01"));
    import(writeFile(c.file, c.bytes));
    std::vector<std::vector<Text>> rows{{"1", "old", "k0", "1"}};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(RowsOf(window->ProductList()), rows);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{platform::utf8ToGbk(c.told)});
    // Saved at once, as every change of a list.
    EXPECT_EQ(readData(ListKind::Products).rfind("old----k0----1\r\n", 0), 0u);
    EXPECT_NE(readData(ListKind::Products).find(rows.back()[2] + "----"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StockImportForms,
    testing::Values(
        ImportCase{"utf8_bom",
                   "keys.txt",
                   "\xEF\xBB\xBF一号\r\n二号\r\n",
                   {{"2", "1fcs", GBK("一号"), "0.01"}, {"3", "1fcs", GBK("二号"), "0.01"}},
                   "导入完成（文件编码 UTF-8（带 BOM））：添加 2 个"},
        ImportCase{"utf8_lf_empty_lines",
                   "keys.txt",
                   "一号\n\n二号\n\n",
                   {{"2", "1fcs", GBK("一号"), "0.01"}, {"3", "1fcs", GBK("二号"), "0.01"}},
                   "导入完成（文件编码 UTF-8）：添加 2 个"},
        ImportCase{"gbk",
                   "keys.txt",
                   platform::utf8ToGbk("账号#密码\r\n"),
                   {{"2", "1fcs", GBK("账号#密码"), "0.01"}},
                   "导入完成（文件编码 GBK）：添加 1 个"},
        ImportCase{
            "csv_with_header_and_a_bad_row",
            "keys.CSV",
            "identifier,key,price\r\na,\"k,1\",2.00\r\nb,k2\r\nc,k3,3\r\n",
            {{"2", "a", "k,1", "2.00"}, {"3", "c", "k3", "3"}},
            "导入完成（文件编码 UTF-8）：添加 2 个。\r\n1 行无法读取，未导入（第一处在第 3 行）"}),
    [](const testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

TEST_F(StockTools, AnImportMeetingKeysInStockOrSoldAsksAndSkipsThemByDefault) {
    writeData(ListKind::Products, "x----inStock----1\r\n");
    writeData(ListKind::Sold,
              GBK("x----wasSold----t----r@qq.com----1----成功 2015年2月23日9时5分") + "\r\n");
    open();
    setBoxes(QStringLiteral("x"), QStringLiteral("1"));
    import(writeFile("keys.txt", "new1\ninStock\nwasSold\nnew1\nnew2\n"));
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{
                  GBK("有 3 个卡密已存在：库存中已有 1 个，已售出 1 个，本批内重复 1 个。\r\n"
                      "是否跳过这些卡密？\r\n选“是”跳过，选“否”照样添加。"),
                  GBK("导入完成（文件编码 UTF-8）：添加 2 个，跳过重复 3 个")}));
    EXPECT_EQ(shownStyles(),
              (std::vector<int>{platform::kMessageQuestion, platform::kMessageInformation}));
    EXPECT_EQ(RowsOf(window->ProductList()),
              (std::vector<std::vector<Text>>{
                  {"1", "x", "inStock", "1"}, {"2", "x", "new1", "1"}, {"3", "x", "new2", "1"}}));

    // Answered "否": every key goes in as it is.
    boxes.Clear();
    boxes.AnswerQuestionsWith(platform::kMessageNo);
    import(writeFile("again.txt", "new2\nnew3\n"));
    EXPECT_EQ(shownTexts().back(), GBK("导入完成（文件编码 UTF-8）：添加 2 个，其中重复 1 个"));
    EXPECT_EQ(window->ProductList().RowCount(), 5);
    EXPECT_EQ(window->ProductList().ReadCell(3, ProductColumn::Content), "new2");
}

// An import's rows that no payment can take are told under the buttons as an add's are.
TEST_F(StockTools, AnImportsRowsNoPaymentCanTakeAreTold) {
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    setBoxes(QStringLiteral("1fcs"), QStringLiteral("1"));
    import(writeFile("keys.txt", "k1\nk2\n"));
    auto* notes = find<QLabel>(QStringLiteral("标签_添加注意"));
    EXPECT_TRUE(notes->isVisibleTo(window.get()));
    EXPECT_TRUE(notes->text().contains(QStringLiteral("价格“1”"))) << notes->text().toStdString();
    setBoxes(QStringLiteral("1fcs"), QStringLiteral("0.01"));
    import(writeFile("more.txt", "k3\n"));
    EXPECT_FALSE(notes->isVisibleTo(window.get()));
}

TEST_F(StockTools, APasteMeetingKeysAlreadyThereAsksAndTellsWhatItSkippedOrKept) {
    writeData(ListKind::Products, "x----a----1\r\n");
    open();
    setBoxes(QStringLiteral("y"), QStringLiteral("2"));
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("a\nb\nb\n\n\nc"));
    click(QStringLiteral("按钮_添加"));
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{
                                GBK("有 2 个卡密已存在：库存中已有 1 个，本批内重复 1 个。\r\n"
                                    "是否跳过这些卡密？\r\n选“是”跳过，选“否”照样添加。"),
                                GBK("添加成功：添加 4 个，跳过重复 2 个")}));
    // The empty lines stay rows, as the add has always kept them.
    EXPECT_EQ(RowsOf(window->ProductList()),
              (std::vector<std::vector<Text>>{{"1", "x", "a", "1"},
                                              {"2", "y", "b", "2"},
                                              {"3", "y", "", "2"},
                                              {"4", "y", "", "2"},
                                              {"5", "y", "c", "2"}}));
    EXPECT_NE(readData(ListKind::Products).find("y----c----2\r\n"), std::string::npos);

    boxes.Clear();
    boxes.AnswerQuestionsWith(platform::kMessageNo);
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("c\nd"));
    click(QStringLiteral("按钮_添加"));
    EXPECT_EQ(shownTexts().back(), GBK("添加成功：添加 2 个，其中重复 1 个"));
    EXPECT_EQ(window->ProductList().RowCount(), 7);
}

TEST_F(StockTools, AFileThatCannotBeReadIsNamedAndNothingIsAdded) {
    open();
    import(temp.file("missing.txt"));
    EXPECT_EQ(shownTexts(),
              std::vector<std::string>{GBK("无法读取文件：") + temp.file("missing.txt")});
    EXPECT_EQ(shownStyles(), std::vector<int>{platform::kMessageError});
    EXPECT_EQ(window->ProductList().RowCount(), 0);
}

// A key with a zero byte, or an identifier with the file's separator, would not come back from
// the list's file as it went in: the paste and the import refuse it, the row named.
TEST_F(StockTools, APasteOrAnImportTheListCannotHoldIsRefusedWithItsRow) {
    writeData(ListKind::Products, "x----a----1\r\n");
    open();
    setBoxes(QStringLiteral("1fcs"), QStringLiteral("0.01"));
    import(writeFile("keys.txt", std::string("K1\nK-NUL-A\0B\nK2\n", 15)));
    setBoxes(QStringLiteral("a----b"), QStringLiteral("0.01"));
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("k1\nk2"));
    click(QStringLiteral("按钮_添加"));
    EXPECT_EQ(
        shownTexts(),
        (std::vector<std::string>{
            GBK("未添加卡密：第 2 行的卡密含有空字符（NUL），商品列表文件存不下。请改正后再添加。"),
            GBK("未添加卡密：识别符含有“----”或以“-”结尾，商品列表文件存不下。"
                "请改正后再添加。")}));
    EXPECT_EQ(shownStyles(), (std::vector<int>{platform::kMessageError, platform::kMessageError}));
    EXPECT_EQ(readData(ListKind::Products), "x----a----1\r\n");
    EXPECT_EQ(window->ProductList().RowCount(), 1);
}

// The export guards a key beginning with "-" with an apostrophe; its import takes it off.
TEST_F(StockTools, AnExportImportedAgainGivesTheSameKeys) {
    writeData(ListKind::Products,
              "1fcs-x----" + GBK("-ABCD-1234") + "----0.01\r\n" + "1fcs----'=x----0.01\r\n");
    open();
    const std::string file = temp.file("商品.csv");
    QSignalSpy finished(stockPage(), &StockPage::taskFinished);
    stockPage()->ExportTo(QString::fromStdString(file));
    ASSERT_TRUE(finished.wait(30000));
    click(QStringLiteral("按钮_清空"));
    import(file);
    EXPECT_EQ(RowsOf(window->ProductList()),
              (std::vector<std::vector<Text>>{{"1", "1fcs-x", "-ABCD-1234", "0.01"},
                                              {"2", "1fcs", "'=x", "0.01"}}));
}

// The rows go into the list a chunk at a time, each a short step of the window's thread.
TEST_F(StockTools, ALargeImportLeavesTheWindowFreeAndAddsInShortSteps) {
    std::string file;
    for (int i = 0; i < 100000; ++i)
        file += "key-" + std::to_string(i) + "\r\n";
    open();
    StockPage* page = stockPage();
    QSignalSpy finished(page, &StockPage::taskFinished);
    page->ImportFile(QString::fromStdString(writeFile("large.txt", file)));
    // The window's thread returned at once; the buttons wait meanwhile.
    EXPECT_TRUE(page->Busy());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("按钮_导入卡密文件"))->isEnabled());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("按钮_添加"))->isEnabled());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(window->ProductList().RowCount(), 100000);
    EXPECT_EQ(window->ProductList().ReadCell(99999, ProductColumn::Number), "100000");
    EXPECT_TRUE(find<QWidget>(QStringLiteral("按钮_导入卡密文件"))->isEnabled());
}

// The import's boxes come after its progress has gone: a progress hidden but alive could come
// back over them from its own timer.
TEST_F(StockTools, TheProgressIsGoneBeforeTheQuestionAndTheResult) {
    struct Watch final : platform::MessagePresenter {
        QWidget* window = nullptr;
        std::vector<bool> progressThere;
        int Present(const platform::ShownMessage& message) override {
            progressThere.push_back(window->findChild<QProgressDialog*>() != nullptr);
            return (message.style & 0x0F) == platform::kMessageYesNo ? platform::kMessageYes
                                                                     : platform::kMessageOk;
        }
    } watch;
    writeData(ListKind::Products, "1fcs----key-7----0.01\r\n");
    open();
    watch.window = window.get();
    platform::MessagePresenter* before = platform::setMessagePresenter(&watch);
    std::string file;
    for (int i = 0; i < 20000; ++i)
        file += "key-" + std::to_string(i) + "\n";
    import(writeFile("keys.txt", file));
    platform::setMessagePresenter(before);
    // The duplicate's question, then the result.
    EXPECT_EQ(watch.progressThere, (std::vector<bool>{false, false}));
}

TEST_F(StockTools, CancellingTheProgressAddsNothingAndSaysNothing) {
    std::string file;
    for (int i = 0; i < 100000; ++i)
        file += "key-" + std::to_string(i) + "\n";
    open();
    StockPage* page = stockPage();
    QSignalSpy finished(page, &StockPage::taskFinished);
    page->ImportFile(QString::fromStdString(writeFile("large.txt", file)));
    auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("对话框_导入进度"));
    ASSERT_NE(progress, nullptr);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(window->ProductList().RowCount(), 0);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(page->Busy());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("按钮_添加"))->isEnabled());
}

TEST_F(StockTools, ExportsWriteUtf8CsvWithBomAndNoFormula) {
    writeData(ListKind::Products, GBK("1fcs----一号,卡密----0.01") + "\r\n");
    writeData(ListKind::Sold,
              GBK("1fcs----=HYPERLINK(\"http://x\")----2015----+123@qq.com----1,200.00----成功 "
                  "2015年2月23日9时5分") +
                  "\r\n");
    open();
    const std::string stockFile = temp.file("商品.csv");
    {
        QSignalSpy finished(stockPage(), &StockPage::taskFinished);
        stockPage()->ExportTo(QString::fromStdString(stockFile));
        ASSERT_TRUE(finished.wait(30000));
    }
    EXPECT_EQ(readWhole(stockFile),
              "\xEF\xBB\xBF商品标示符,商品名称/内容,价格\r\n1fcs,\"一号,卡密\",0.01\r\n");
    const std::string soldFile = temp.file("已售.csv");
    {
        QSignalSpy finished(soldPage(), &SoldPage::exportFinished);
        soldPage()->ExportTo(QString::fromStdString(soldFile));
        ASSERT_TRUE(finished.wait(30000));
    }
    EXPECT_EQ(readWhole(soldFile),
              "\xEF\xBB\xBF类型,商品名称/内容,支付宝交易号,QQ邮箱,金额,状态/时间\r\n"
              "1fcs,\"'=HYPERLINK(\"\"http://x\"\")\",2015,'+123@qq.com,\"1,200.00\","
              "成功 2015年2月23日9时5分\r\n");
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{platform::utf8ToGbk("已导出 1 行：" + stockFile),
                                        platform::utf8ToGbk("已导出 1 行：" + soldFile)}));

    boxes.Clear();
    QSignalSpy finished(soldPage(), &SoldPage::exportFinished);
    soldPage()->ExportTo(QString::fromStdString(temp.file("no-such-folder/x.csv")));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(shownStyles(), std::vector<int>{platform::kMessageError});
    EXPECT_EQ(shownTexts(), std::vector<std::string>{platform::utf8ToGbk(
                                "导出失败，无法写入文件：" + temp.file("no-such-folder/x.csv"))});
}

TEST_F(StockTools, TheStatisticsShowTheDaysTheTotalsAndEachIdentifier) {
    writeData(ListKind::Products, "b----k1----1\r\nb----k2----1\r\n");
    writeData(ListKind::Sold, GBK("a----k3----t----r----0.01----成功 2015年3月2日9时5分\r\n"
                                  "a----k4----t----r----1,200.00----成功 2015年3月2日\r\n"
                                  "b----k5----t----r----0.10----成功 2015年3月1日23时\r\n"
                                  "b----k6----t----r----2.00----成功 2015年2月20日\r\n"
                                  "b----k7----t----r----1.00----发送中 2015年3月2日\r\n"
                                  "b----k8----t----r----abc----成功 2015年3月2日\r\n"));
    open();
    SalesStatisticsDialog dialog(window->SoldList(), window->ProductList(),
                                 {.year = 2015, .month = 3, .day = 2, .hour = 12});
    dialog.show();
    auto text = [&](const char* name) {
        auto* label = dialog.findChild<QLabel*>(QString::fromUtf8(name));
        return label ? label->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(text("标签_今日合计"), QStringLiteral("今日：2 笔，1,200.01 元"));
    EXPECT_EQ(text("标签_本月合计"), QStringLiteral("本月：3 笔，1,200.11 元"));
    EXPECT_EQ(text("标签_全部合计"), QStringLiteral("全部：4 笔，1,202.11 元"));
    EXPECT_EQ(text("标签_未计入"),
              QStringLiteral("发送中 1 笔未计入；1 行时间或金额无法读取，未计入"));

    auto* chart = dialog.findChild<QChartView*>(QStringLiteral("图表_每日销售"));
    ASSERT_NE(chart, nullptr);
    auto* series = qobject_cast<QBarSeries*>(chart->chart()->series().value(0));
    ASSERT_NE(series, nullptr);
    QBarSet* bars = series->barSets().value(0);
    ASSERT_EQ(bars->count(), 30);
    EXPECT_DOUBLE_EQ(bars->at(29), 1200.01);  // today
    EXPECT_DOUBLE_EQ(bars->at(28), 0.10);
    EXPECT_DOUBLE_EQ(bars->at(19), 2.00);  // 20 February
    EXPECT_DOUBLE_EQ(bars->at(0), 0.0);

    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("表格_识别符统计"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    QStringList cells;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            cells << table->item(r, c)->text();
    EXPECT_EQ(cells, QStringLiteral("a 2 1,200.01 0 b 2 2.10 2").split(u' '));
}

TEST_F(StockTools, TheSoldPageOpensTheStatistics) {
    open();
    window->Pages()->setCurrentIndex(kSoldPage);
    click(QStringLiteral("按钮_销售统计"));
    auto* dialog = window->findChild<SalesStatisticsDialog*>(QStringLiteral("对话框_销售统计"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("销售统计"));
    dialog->reject();
}

}  // namespace
}  // namespace qelt::test
