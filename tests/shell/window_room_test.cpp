// Room for a program left running for weeks: the window grows with the screen and shrinks to a
// small one, 待处理 shows a work list's rows and every column at the default size, settled rows
// look settled, and no text of ours is cut off.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <fstream>

#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "shell/page_selection.h"
#include "shell/record_list_view.h"
#include "shell/unserved_panel.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

std::string unservedRows(int count) {
    std::string file;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        file += platform::utf8ToGbk(
            "2027010422001100460012340" + n + "----2027-01-04 10:00:0" + n.substr(0, 1) +
            "----转账-1fcs|13579246" + n + "----0.01----1fcs----13579246" + n +
            "----发送失败----550 Mailbox unavailable----3----" + "2027-01-04 12:00:00----" +
            (i == 0 ? "已发货 2027-01-04 11:00:00" : "") + "\r\n");
    }
    return file;
}

// Each shown column lies inside the list's width and is at least as wide as its header.
void expectEveryColumnInSight(QTreeView* view) {
    QHeaderView* header = view->header();
    const int width = view->viewport()->width();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionViewportPosition(column), 0) << title.toStdString();
        EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), width)
            << title.toStdString();
        EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(title))
            << title.toStdString();
    }
}

using Room = WindowTest;

TEST_F(Room, AtTheDefaultSizeUnservedShowsEightRowsAndEveryColumn) {
    writeData(ListKind::Unserved, unservedRows(12));
    open();
    ASSERT_EQ(window->size(), QSize(841, 620));
    window->Pages()->setCurrentIndex(kMonitorPage);
    settle();
    QTreeView* view = window->UnservedView()->View();
    ASSERT_TRUE(view->isVisible());
    const int rowHeight = view->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    EXPECT_GE(view->viewport()->height() / rowHeight, 8)
        << view->viewport()->height() << " / " << rowHeight;
    expectEveryColumnInSight(view);
    // The settled ones too, with their column 处理.
    find<QCheckBox>(QStringLiteral("选择框_显示已处理"))->setChecked(true);
    settle();
    expectEveryColumnInSight(view);
    // The launcher and the payments seen stay on the page.
    EXPECT_TRUE(window->StartButton()->isVisible());
    EXPECT_TRUE(find<QTreeView>(QStringLiteral("超级列表框1"))->isVisible());
}

TEST_F(Room, SettledRowsLookApart) {
    writeData(ListKind::Unserved, unservedRows(2));
    open();
    window->Pages()->setCurrentIndex(kMonitorPage);
    find<QCheckBox>(QStringLiteral("选择框_显示已处理"))->setChecked(true);
    settle();
    QTreeView* view = window->UnservedView()->View();
    ASSERT_EQ(view->model()->rowCount(), 2);
    const auto look = [view](int row) {
        QStyleOptionViewItem option;
        option.initFrom(view);
        auto* delegate = static_cast<QStyledItemDelegate*>(view->itemDelegate());
        // initStyleOption is protected: the paint's own option, as a sizeHint sees it.
        struct Open : QStyledItemDelegate {
            using QStyledItemDelegate::initStyleOption;
        };
        static_cast<Open*>(delegate)->initStyleOption(&option, view->model()->index(row, 1));
        return std::make_pair(option.font.italic(), option.palette.color(QPalette::Text));
    };
    EXPECT_NE(look(0), look(1));
    EXPECT_TRUE(look(0).first) << "the settled row";
    EXPECT_FALSE(look(1).first);
}

TEST_F(Room, TheWindowCanGrowAndItsListsGrowWithIt) {
    writeData(ListKind::Unserved, unservedRows(3));
    open();
    EXPECT_GT(window->maximumSize().width(), 841);
    EXPECT_GT(window->maximumSize().height(), 620);
    window->Pages()->setCurrentIndex(kMonitorPage);
    settle();
    QTreeView* monitor = find<QTreeView>(QStringLiteral("超级列表框1"));
    QTreeView* unserved = window->UnservedView()->View();
    const QSize before = monitor->size();
    const QSize unservedBefore = unserved->size();
    window->resize(1200, 800);
    settle();
    EXPECT_GT(window->Pages()->width(), 1100);
    EXPECT_GT(monitor->width(), before.width());
    EXPECT_GT(unserved->width(), unservedBefore.width());
    EXPECT_GT(unserved->height(), unservedBefore.height());
    for (int page : {kStockPage, kSoldPage}) {
        window->Pages()->setCurrentIndex(page);
        settle();
        auto* list = window->Pages()->widget(page)->findChild<QTreeView*>();
        ASSERT_NE(list, nullptr);
        EXPECT_GT(list->width(), 600) << page;
        EXPECT_GT(list->height(), 450) << page;
    }
}

// Every label, check box and button of ours shows its whole text at the default size, on every
// page: a word-wrapped label is as high as its lines need, any other as wide as its text.
TEST_F(Room, NoTextOfOursIsCutAtTheDefaultSize) {
    writeData(ListKind::Sold, GBK("1fcs----key-1----20270104220011004600123456789012----"
                                  "135792468@qq.com----1,200.00----成功 2027年12月31日23时59分") +
                                  "\r\n");
    open();
    // The shop's state with its last scan, the longest line the status line has.
    window->Health().MonitoringStarted();
    window->Health().ScanRead();
    settle();
    for (int page = 0; page < window->Pages()->count(); ++page) {
        window->Pages()->setCurrentIndex(page);
        settle();
        QWidget* shown = window->Pages()->widget(page);
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            // Inside what its parent shows: a label laid out below its group's frame is cut
            // however high it is.
            QWidget* parent = label->parentWidget();
            EXPECT_TRUE(parent->rect().contains(label->geometry()))
                << label->objectName().toStdString();
            if (label->wordWrap()) {
                // The state line breaks only between its parts: each of its lines fits.
                const bool parts = label->objectName() == QStringLiteral("标签_监控状态");
                for (const QString& line : parts ? label->text().split(u'\n') : QStringList()) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(line),
                              label->contentsRect().width())
                        << label->objectName().toStdString() << ": " << line.toStdString();
                }
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->objectName().toStdString();
            } else {
                EXPECT_GE(label->width(), label->sizeHint().width())
                    << label->objectName().toStdString();
                EXPECT_GE(label->height(), label->sizeHint().height())
                    << label->objectName().toStdString();
            }
        }
        for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString();
        }
    }
    // The sold list's trade number, address, amount and time are whole.
    window->Pages()->setCurrentIndex(kSoldPage);
    settle();
    auto* sold = find<QTreeView>(QStringLiteral("超级列表框3"));
    for (int column = 3; column <= 6; ++column) {
        const QString cell = sold->model()->index(0, column).data().toString();
        EXPECT_GE(sold->header()->sectionSize(column), sold->fontMetrics().horizontalAdvance(cell))
            << cell.toStdString();
    }
    // The bottom bar's labels and the state line.
    for (QLabel* label :
         find<QWidget>(QStringLiteral("外形框_底部条框"))->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
    }
}

// A laptop's 1366 × 768 at 125 % has 1093 × 614 pixels of room: the window fits it, its
// bottom bar on the screen. Run in a child with that screen (the platform is chosen before
// the application starts); the child's own case is skipped in the ordinary run.
TEST_F(Room, OnASmallScaledScreenTheBottomBarStaysOnTheScreen) {
    if (std::getenv("QELT_SMALL_SCREEN")) {
        open();
        const QRect room = window->screen()->availableGeometry();
        ASSERT_LT(room.height(), 620) << "the child's screen";
        auto* bar = find<QWidget>(QStringLiteral("外形框_底部条框"));
        const QRect onScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        EXPECT_TRUE(room.contains(onScreen))
            << onScreen.y() << "+" << onScreen.height() << " in " << room.height();
        EXPECT_TRUE(room.contains(window->frameGeometry()));
        EXPECT_TRUE(bar->isVisible());
        return;
    }
    const std::string config = temp.file("screen.json");
    std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, )"
                          << R"("width": 1366, "height": 768, "logicalDpi": 96}]})";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QELT_SMALL_SCREEN"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.25"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=Room.OnASmallScaledScreenTheBottomBarStaysOnTheScreen")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace
}  // namespace qelt::test
