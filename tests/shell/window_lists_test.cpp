// The monitor and sold lists' buttons, the views' selection, and long lists.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "shell/list_safety.h"
#include "shell/page_selection.h"
#include "shell/record_table_model.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

struct ListButtons {
    const char* name;
    ListKind kind;
    int page;
    const char16_t* view;
    const char16_t* deleteButton;
    const char16_t* clearButton;
    int dataColumns;
};

void PrintTo(const ListButtons& l, std::ostream* out) {
    *out << l.name;
}

const ListButtons kLists[] = {
    {"monitor", ListKind::Monitor, kMonitorPage, u"超级列表框1", u"按钮_超级列表框1单项删除277",
     u"按钮_超级列表框1全清除275", 5},
    {"sold", ListKind::Sold, kSoldPage, u"超级列表框3", u"按钮_超级列表框3单项删除276",
     u"按钮_超级列表框3全清除274", 6},
};

class ListActions : public WindowTest, public testing::WithParamInterface<ListButtons> {
  protected:
    // Six rows whose first data column reads r1 .. r6.
    void openWithSixRows() {
        std::string file;
        for (int r = 1; r <= 6; ++r) {
            file += "r" + std::to_string(r);
            for (int c = 2; c <= GetParam().dataColumns; ++c)
                file += "----c";
            file += "\r\n";
        }
        writeData(GetParam().kind, file);
        open();
        window->Pages()->setCurrentIndex(GetParam().page);
        view = find<QTreeView>(QString::fromUtf16(GetParam().view));
        list = &(GetParam().kind == ListKind::Monitor ? window->MonitorList() : window->SoldList());
    }
    std::vector<Text> firstColumn() const {
        std::vector<Text> cells;
        for (int r = 0; r < list->RowCount(); ++r)
            // Column 1 is the trade number of either list.
            cells.push_back(Text(list->ReadCell(r, MonitorColumn::Number)) + ":" +
                            Text(list->ReadCell(r, MonitorColumn::TradeNumber)));
        return cells;
    }
    // As the seller does it: a click, then Ctrl and a click.
    void clickRows(std::initializer_list<int> rows) {
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        for (int row : rows) {
            const QRect cell = view->visualRect(view->model()->index(row, 1));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
            modifiers = Qt::ControlModifier;
        }
    }

    QTreeView* view = nullptr;
    RecordList* list = nullptr;
};

TEST_P(ListActions, DeleteTakesTheSelectedRowsAndRenumbersTheRest) {
    openWithSixRows();
    clickRows({1, 4});
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{1, 4}));
    click(QString::fromUtf16(GetParam().deleteButton));
    EXPECT_EQ(firstColumn(), (std::vector<Text>{"1:r1", "2:r3", "3:r4", "4:r6"}));
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{});
    const std::string file = readData(GetParam().kind);
    EXPECT_EQ(file.substr(0, 4), "r1--");
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_P(ListActions, DeleteWithNothingSelectedOnlyRenumbers) {
    openWithSixRows();
    list->DeleteRow(2);  // a gap, as a prune leaves it
    clickRows({0});
    view->clearSelection();
    click(QString::fromUtf16(GetParam().deleteButton));
    EXPECT_EQ(firstColumn(), (std::vector<Text>{"1:r1", "2:r2", "3:r4", "4:r5", "5:r6"}));
}

TEST_P(ListActions, ClearAsksFirstEmptiesTheListAndItsFileAndKeepsABackupThatComesBack) {
    openWithSixRows();
    const std::string before = readData(GetParam().kind);
    clickRows({0, 3});
    // 否, the default, keeps every row.
    click(QString::fromUtf16(GetParam().clearButton));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMessageQuestion | platform::kMessageDefaultNo);
    EXPECT_EQ(list->RowCount(), 6);
    EXPECT_TRUE(BackupsOf(window->Store(), GetParam().kind).empty());

    boxes.AnswerQuestionsWith(platform::kMessageYes);
    click(QString::fromUtf16(GetParam().clearButton));
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(readData(GetParam().kind), "");
    // Rows added afterwards start unselected.
    list->AddRow();
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{});
    list->DeleteRow(0);

    // The rows cleared wait in a dated backup of the seller's alone.
    const std::vector<Text> backups = BackupsOf(window->Store(), GetParam().kind);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(backups[0].find(GBK("/备份/")), std::string::npos);
    EXPECT_EQ(bytesToText(readFile(backups[0])), before);
    EXPECT_EQ(std::filesystem::status(platform::gbkToUtf8(backups[0])).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(RestoreFromBackup(window->Store(), GetParam().kind, backups[0]), GBK("已恢复 6 行"));
    EXPECT_EQ(readData(GetParam().kind), before);
    // Brought back twice, nothing is doubled.
    EXPECT_EQ(RestoreFromBackup(window->Store(), GetParam().kind, backups[0]),
              GBK("已恢复 0 行，跳过 6 行（已在列表中）"));
    EXPECT_EQ(list->RowCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(MonitorAndSold, ListActions, testing::ValuesIn(kLists),
                         [](const testing::TestParamInfo<ListButtons>& info) {
                             return std::string(info.param.name);
                         });

using ListModel = WindowTest;

// Qt's model tester checks every notification against the rows it sees.
TEST_F(ListModel, StaysConsistentThroughEveryListOperation) {
    open();
    auto* view = find<QTreeView>(QStringLiteral("超级列表框2"));
    QAbstractItemModelTester tester(view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    RecordList& list = window->ProductList();
    for (int i = 0; i < 5; ++i)
        list.WriteCell(list.AddRow(), ProductColumn::Identifier, "x" + std::to_string(i));
    list.AppendRows({{"6", "a"}, {"7", "b"}});
    list.SetSelected(1, true);
    list.SetSelected(2, true);
    list.SetSelected(5, true);
    list.DeleteSelected();
    list.DeleteRow(0);
    list.Renumber();
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(view->model()->index(2, 1).data().toString(), QStringLiteral("b"));
    list.ClearRows();
    EXPECT_EQ(view->model()->rowCount(), 0);
}

TEST_F(ListModel, AHundredThousandRowsLoadAndScrollToTheEnd) {
    std::string file;
    for (int i = 1; i <= 100000; ++i)
        file += "2015" + std::to_string(i) + "----t----m----0.01----\r\n";
    writeData(ListKind::Monitor, file);
    open();
    window->Pages()->setCurrentIndex(kMonitorPage);
    auto* view = find<QTreeView>(QStringLiteral("超级列表框1"));
    EXPECT_EQ(view->model()->rowCount(), 100000);
    view->scrollToBottom();
    view->viewport()->repaint();
    const QModelIndex last = view->model()->index(99999, 0);
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(last).center()));
    EXPECT_EQ(view->indexAt(view->visualRect(last).center()), last);
    EXPECT_EQ(last.data().toString(), QStringLiteral("100000"));
    EXPECT_EQ(view->model()->index(99999, 1).data().toString(), QStringLiteral("2015100000"));
}

// A buyer's memo reaches the monitor list as the record page gives it: markup and all, of
// any length.
TEST_F(ListModel, CellsShowBuyerTextAsItIsAndBoundedWhileTheListKeepsItWhole) {
    const QString picture = QString::fromStdString(temp.path() + "/picture.png");
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    QString tables = QStringLiteral("1fcs|");
    for (int depth = 0; depth < 6; ++depth)
        tables = QStringLiteral("<table><tr><td>") + tables + QStringLiteral("</td></tr></table>");
    const QString long1 = QString(1 << 20, QLatin1Char('m'));
    const QString cut = QString(QChar(0x2026));
    struct Case {
        QString memo;
        QString shown;  // in the cell
        QString tip;
    };
    const Case cases[] = {
        {tables, tables, tables},
        {QStringLiteral("<img src=\"file://") + picture + QStringLiteral("\" width=30000>"),
         {},
         {}},
        {QStringLiteral("<b>x</b> &amp;  <br>转账-1fcs|135792468"), {}, {}},
        {long1, long1.left(kCellDisplayCharacters) + cut, long1.left(kCellTipCharacters) + cut},
        {QString(300000, QChar(0x5361)) + QStringLiteral("卡"),
         QString(kCellDisplayCharacters, QChar(0x5361)) + cut,
         QString(kCellTipCharacters, QChar(0x5361)) + cut},
    };
    open();
    window->Pages()->setCurrentIndex(kMonitorPage);
    auto* view = find<QTreeView>(QStringLiteral("超级列表框1"));
    RecordList& list = window->MonitorList();
    for (const Case& c : cases) {
        const QString shown = c.shown.isNull() ? c.memo : c.shown;
        const QString tip = c.tip.isNull() ? c.memo : c.tip;
        list.ClearRows();
        const int row = list.AddRow();
        list.WriteCell(row, MonitorColumn::Memo, platform::qstringToGbk(c.memo));
        settle();
        view->viewport()->repaint();
        const QModelIndex cell = view->model()->index(row, MonitorColumn::Memo);
        EXPECT_EQ(cell.data().toString(), shown);
        EXPECT_EQ(shownToolTip(view, cell), tip);
        EXPECT_EQ(list.ReadCell(row, MonitorColumn::Memo), platform::qstringToGbk(c.memo));
    }
    // An empty cell has none.
    EXPECT_TRUE(view->model()->index(0, 2).data(Qt::ToolTipRole).toString().isEmpty());
}

}  // namespace
}  // namespace qelt::test
