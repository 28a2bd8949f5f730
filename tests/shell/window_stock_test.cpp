// The product stock on page 1: adding card keys, deleting and clearing them, and the file
// written at once after each of them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "records/record_columns.h"
#include "shell/list_safety.h"
#include "shell/page_selection.h"
#include "shell/stock_add_notes.h"
#include "tests/monitor/list_rows.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

using Stock = WindowTest;

TEST_F(Stock, AddingTheSampleKeysNumbersThemAfterTheRowsThereAndSavesAtOnce) {
    writeData(ListKind::Products, "old----a----1\r\nold----b----1\r\n");
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    click(QStringLiteral("按钮_添加"));

    const RecordList& products = window->ProductList();
    ASSERT_EQ(products.RowCount(), 7);
    const char* numbers[] = {"1", "2", "3", "4", "5", "6", "7"};
    const char* ordinals[] = {"一", "二", "三", "四", "五"};
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(products.ReadCell(r, ProductColumn::Number), numbers[r]);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(products.ReadCell(k + 2, ProductColumn::Identifier), "1fcs");
        EXPECT_EQ(products.ReadCell(k + 2, ProductColumn::Content),
                  platform::utf8ToGbk(std::string(ordinals[k]) + "号卡密-内容为XXXXX"));
        EXPECT_EQ(products.ReadCell(k + 2, ProductColumn::Price), "0.01");
    }
    EXPECT_EQ(shownTexts(), std::vector<std::string>{GBK("添加成功")});
    EXPECT_EQ(shownStyles(), std::vector<int>{platform::kMessageInformation});
    EXPECT_TRUE(
        find<QPlainTextEdit>(QStringLiteral("编辑框_流转数据缓存"))->toPlainText().isEmpty());
    // The boxes keep their texts.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("编辑框6"))->text(), QStringLiteral("1fcs"));
    EXPECT_FALSE(find<QPlainTextEdit>(QStringLiteral("编辑框3"))->toPlainText().isEmpty());

    // Written before the program ends: a crash now would lose nothing.
    const std::string file = readData(ListKind::Products);
    EXPECT_EQ(file.rfind("old----a----1\r\nold----b----1\r\n1fcs----", 0), 0u);
    EXPECT_NE(file.find(GBK("五号卡密-内容为XXXXX") + "----0.01\r\n"), std::string::npos);
}

struct Entry {
    const char* name;
    QString identifier;
    QString content;
    QString price;
    std::vector<std::vector<Text>> rows;
};

void PrintTo(const Entry& e, std::ostream* out) {
    *out << e.name;
}

class StockEntries : public WindowTest, public testing::WithParamInterface<Entry> {};

TEST_P(StockEntries, BecomeRowsExactlyAsTyped) {
    open();
    const Entry& e = GetParam();
    find<QLineEdit>(QStringLiteral("编辑框6"))->setText(e.identifier);
    find<QLineEdit>(QStringLiteral("编辑框2"))->setText(e.price);
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(e.content);
    click(QStringLiteral("按钮_添加"));
    EXPECT_EQ(RowsOf(window->ProductList()), e.rows);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{GBK("添加成功")});
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, StockEntries,
    testing::Values(Entry{"empty_line_in_between",
                          QStringLiteral("x"),
                          QStringLiteral("a\n\nb"),
                          QStringLiteral("1"),
                          {{"1", "x", "a", "1"}, {"2", "x", "", "1"}, {"3", "x", "b", "1"}}},
                    Entry{"final_line_break",
                          QStringLiteral("x"),
                          QStringLiteral("a\nb\n"),
                          QStringLiteral("1"),
                          {{"1", "x", "a", "1"}, {"2", "x", "b", "1"}}},
                    Entry{"empty_content", QStringLiteral("x"), QString(), QStringLiteral("1"), {}},
                    Entry{"hash_in_key_empty_price",
                          QStringLiteral("1fcs"),
                          QStringLiteral("账号#密码"),
                          QString(),
                          {{"1", "1fcs", GBK("账号#密码"), ""}}},
                    Entry{"spaces_kept",
                          QStringLiteral(" 1fcs "),
                          QStringLiteral(" k "),
                          QStringLiteral("0.010"),
                          {{"1", " 1fcs ", " k ", "0.010"}}}),
    [](const testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

TEST_F(Stock, AnAddAfterASaleRepeatsANumberAndDeleteRestoresTheSequence) {
    writeData(ListKind::Products, "a----1----1\r\na----2----1\r\n");
    open();
    window->ProductList().DeleteRow(0);  // as a delivery does: no renumbering
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("k"));
    click(QStringLiteral("按钮_添加"));
    ASSERT_EQ(window->ProductList().RowCount(), 2);
    EXPECT_EQ(window->ProductList().ReadCell(0, ProductColumn::Number), "2");
    EXPECT_EQ(window->ProductList().ReadCell(1, ProductColumn::Number), "2");

    // Nothing selected: no row goes, but every row is numbered again from 1.
    click(QStringLiteral("按钮_删除"));
    ASSERT_EQ(window->ProductList().RowCount(), 2);
    EXPECT_EQ(window->ProductList().ReadCell(0, ProductColumn::Number), "1");
    EXPECT_EQ(window->ProductList().ReadCell(1, ProductColumn::Number), "2");
}

TEST_F(Stock, DeleteRemovesTheSelectedRowsAndClearRemovesAllOnceTheSellerSaysYes) {
    std::string file;
    for (int i = 1; i <= 6; ++i)
        file += "id----key" + std::to_string(i) + "----1\r\n";
    writeData(ListKind::Products, file);
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    auto* view = find<QTreeView>(QStringLiteral("超级列表框2"));
    for (int row : {1, 4}) {
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    EXPECT_EQ(window->ProductList().SelectedRows(), (std::vector<int>{1, 4}));
    click(QStringLiteral("按钮_删除"));
    EXPECT_EQ(RowsOf(window->ProductList()),
              (std::vector<std::vector<Text>>{{"1", "id", "key1", "1"},
                                              {"2", "id", "key3", "1"},
                                              {"3", "id", "key4", "1"},
                                              {"4", "id", "key6", "1"}}));
    EXPECT_EQ(readData(ListKind::Products),
              "id----key1----1\r\nid----key3----1\r\nid----key4----1\r\nid----key6----1\r\n");

    EXPECT_TRUE(boxes.Shown().empty()) << "a delete of selected rows asks nothing";

    // The clear asks first; its default, 否, keeps everything.
    click(QStringLiteral("按钮_清空"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMessageQuestion | platform::kMessageDefaultNo);
    EXPECT_EQ(window->ProductList().RowCount(), 4);
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    click(QStringLiteral("按钮_清空"));
    EXPECT_EQ(window->ProductList().RowCount(), 0);
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(readData(ListKind::Products), "");
    EXPECT_EQ(boxes.Shown().size(), 2u);
}

// A stock backup never sells a key twice: one sold since, one sold from a sold list cleared
// since (its trade in the ledger) and one in the stock again stay out; only the fourth returns.
TEST_F(Stock, AClearedStockComesBackWithoutTheKeysSoldOrMailedSince) {
    writeData(ListKind::Products,
              "id----k1----0.01\r\nid----k2----0.01\r\nid----k3----0.01\r\nid----k4----0.01\r\n");
    open();
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    window->Pages()->setCurrentIndex(kStockPage);
    click(QStringLiteral("按钮_清空"));
    ASSERT_EQ(window->ProductList().RowCount(), 0);
    const std::vector<Text> stockBackups = BackupsOf(window->Store(), ListKind::Products);
    ASSERT_EQ(stockBackups.size(), 1u);

    // k2 was sold and mailed, and the sold list cleared afterwards.
    RecordList& sold = window->SoldList();
    sold.AppendRows({{"1", "id", "k2", "T2", "2@qq.com", "0.01", GBK("成功 2027年1月4日9时5分")}});
    window->Store().Ledger().Note("T2", TradeMail::Sent);
    window->Pages()->setCurrentIndex(kSoldPage);
    click(QStringLiteral("按钮_超级列表框3全清除274"));
    ASSERT_EQ(sold.RowCount(), 0);
    // k1 sold since, still in the sold list; k3 in the stock again.
    sold.AppendRows(
        {{"1", "id", "k1", "T1", "1@qq.com", "0.01", GBK("发送中 2027年1月4日9时6分")}});
    window->ProductList().AppendRows({{"1", "id", "k3", "0.01"}});

    EXPECT_EQ(RestoreFromBackup(window->Store(), ListKind::Products, stockBackups[0]),
              GBK("已恢复 1 行，跳过 3 行（仍在库存中，或已售出、已发送）"));
    EXPECT_EQ(readData(ListKind::Products), "id----k3----0.01\r\nid----k4----0.01\r\n");
}

TEST(RecordPageAmount, IsTwoDecimalsWithCommasOnlyBetweenGroupsOfThree) {
    const struct {
        const char* price;
        bool amount;
    } cases[] = {
        {"0.01", true},         {"1,200.00", true},  {"1200.00", true},    {"12,345,678.90", true},
        {"1", false},           {"0.1", false},      {"1.000", false},     {" 0.01", false},
        {"0.01 ", false},       {"12,00.00", false}, {"1,2000.00", false}, {",100.00", false},
        {"1234,567.00", false}, {"", false},         {"-1.00", false},     {"1.0a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRecordPageAmount(c.price), c.amount) << c.price;
}

// Rows no payment can ever take are told at the add, under its button.
TEST_F(Stock, AKeyWithoutIdentifierOrWithAPriceNoAmountMatchesIsToldAtTheAdd) {
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    auto* notes = find<QLabel>(QStringLiteral("标签_添加注意"));
    find<QLineEdit>(QStringLiteral("编辑框6"))->setText({});
    find<QLineEdit>(QStringLiteral("编辑框2"))->setText(QStringLiteral("1"));
    click(QStringLiteral("按钮_添加"));
    EXPECT_TRUE(notes->isVisibleTo(window.get()));
    EXPECT_TRUE(notes->text().contains(QStringLiteral("5 个卡密没有识别符")));
    EXPECT_TRUE(notes->text().contains(QStringLiteral("价格“1”")));
    // A well-formed add clears the note.
    find<QLineEdit>(QStringLiteral("编辑框6"))->setText(QStringLiteral("1fcs"));
    find<QLineEdit>(QStringLiteral("编辑框2"))->setText(QStringLiteral("1,200.00"));
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("new-key"));
    click(QStringLiteral("按钮_添加"));
    EXPECT_FALSE(notes->isVisibleTo(window.get()));
}

}  // namespace
}  // namespace qelt::test
