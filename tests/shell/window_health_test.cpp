// The shop's state in the window: the monitor page's status line, the bottom bar, the tray's
// picture, tooltip and notifications follow each state the monitor reports from its thread;
// the history reads newest first; closing goes to the tray only when the seller chose it and
// a tray is there.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "shell/browser_frame.h"
#include "shell/first_run_checklist.h"
#include "shell/health_history_dialog.h"
#include "shell/health_look.h"
#include "shell/health_presenter.h"
#include "shell/health_status_line.h"
#include "shell/main_window.h"
#include "shell/monitor_page.h"
#include "shell/page_selection.h"
#include "shell/sign_in_page.h"
#include "shell/window_health.h"
#include "stock/add_stock.h"
#include "tests/shell/recording_tray.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

class HealthWindowTest : public WindowTest {
  protected:
    // The window ends before the tray it shows in.
    ~HealthWindowTest() override { window.reset(); }

    // As the monitor's worker does: on a thread of its own.
    void report(const std::function<void(ShopHealth&)>& input) {
        std::thread worker([&] { input(window->Health()); });
        worker.join();
        settle();
    }
    QString pageLine() { return window->HealthView().PageLine()->Text()->text(); }
    QString barLine() { return window->HealthView().BarLine()->Text()->text(); }

    RecordingTray tray;
};

struct StateCase {
    const char* what;
    std::function<void(ShopHealth&)> input;
    ShopState state;
    // Shown on the monitor page beside the state's name; empty: nothing more.
    const char* detail;
    bool notified;
};

TEST_F(HealthWindowTest, LinesAndTrayFollowEachStateAndABadOneIsNotifiedOnce) {
    open();
    EXPECT_TRUE(pageLine().startsWith(QStringLiteral("状态：未监控")));
    EXPECT_EQ(tray.badgeColour(), StateColour(ShopState::Idle));

    const auto failed = [](const char* error) {
        return [error](ShopHealth& h) { h.ScanFailed(platform::utf8ToGbk(error)); };
    };
    const StateCase cases[] = {
        // Not open before a record page has been read.
        {"monitoring started", [](ShopHealth& h) { h.MonitoringStarted(); }, ShopState::Idle, "",
         false},
        {"a page read", [](ShopHealth& h) { h.ScanRead(); }, ShopState::Normal, "上次扫描", false},
        {"one fetch failed: a hiccup", failed("超时"), ShopState::Normal, "上次扫描", false},
        {"a second one", failed("超时"), ShopState::Normal, "上次扫描", false},
        {"the third in a row", failed("证书无效：系统时间可能不正确"), ShopState::NetworkError,
         "证书无效：系统时间可能不正确", true},
        {"failed again, the same state", failed("连接被拒绝"), ShopState::NetworkError,
         "连接被拒绝", false},
        {"read again", [](ShopHealth& h) { h.ScanRead(); }, ShopState::Normal, "上次扫描", false},
        {"the sign-in page", [](ShopHealth& h) { h.ScanSignedOut(GBK("记录页返回了登录页面")); },
         ShopState::SignedOut, "记录页返回了登录页面", true},
        {"records the pattern misses",
         [](ShopHealth& h) { h.ScanPageChanged(GBK("页面有 5 条记录，一条也未识别")); },
         ShopState::PageChanged, "页面有 5 条记录，一条也未识别", true},
        {"the page read again, the mail login refused",
         [](ShopHealth& h) {
             h.ScanRead();
             h.MailFailed(GBK("535 Authentication failed"));
         },
         ShopState::MailFailing, "535 Authentication failed", true},
        // No delivery starts while the ledger cannot be read: before the mail, which is not
        // even tried.
        {"the ledger cannot be read",
         [](ShopHealth& h) { h.LedgerUnreadable(GBK("无法读取已发货交易号记录：/d/x.ledger")); },
         ShopState::LedgerUnreadable, "无法读取已发货交易号记录：/d/x.ledger", true},
        // The scans stand still while a mail waits: the lines say for what, and until when.
        {"a mail waits for its server",
         [](ShopHealth& h) {
             h.MailWaiting(GBK("邮件服务器 smtp.example 确认收下邮件"),
                           GBK("2026年12月20日15时16分2秒"));
         },
         ShopState::LedgerUnreadable,
         "正在等待邮件服务器 smtp.example 确认收下邮件，最晚到 15时16分2秒", false},
        {"the ledger read again", [](ShopHealth& h) { h.LedgerRead(); }, ShopState::MailFailing,
         "535 Authentication failed", true},
        {"monitoring stopped", [](ShopHealth& h) { h.MonitoringStopped(); }, ShopState::Idle, "",
         false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t notesBefore = tray.notes.size();
        const int iconsBefore = tray.iconsSent;
        const ShopState before = window->Health().Now().state;
        report(c.input);
        // The picture goes to the desktop at a change of state, not at each scan.
        EXPECT_EQ(tray.iconsSent, iconsBefore + (c.state != before ? 1 : 0));
        const QString name = StateName(c.state);
        EXPECT_TRUE(pageLine().startsWith(QStringLiteral("状态：") + name))
            << pageLine().toStdString();
        EXPECT_TRUE(pageLine().contains(QString::fromUtf8(c.detail))) << pageLine().toStdString();
        EXPECT_EQ(barLine().startsWith(QStringLiteral("监控状态：") + name), true)
            << barLine().toStdString();
        EXPECT_EQ(tray.badgeColour(), StateColour(c.state));
        EXPECT_TRUE(tray.toolTip.contains(name));
        EXPECT_TRUE(tray.toolTip.contains(QString::fromUtf8(c.detail)));
        // The line of a bad state reads in its colour.
        const QColor text =
            window->HealthView().PageLine()->Text()->palette().color(QPalette::WindowText);
        EXPECT_EQ(text == StateColour(c.state).darker(115), IsBadState(c.state));
        ASSERT_EQ(tray.notes.size(), notesBefore + (c.notified ? 1 : 0));
        if (c.notified) {
            EXPECT_TRUE(tray.notes.back().warning);
            EXPECT_TRUE(tray.notes.back().title.contains(name));
            EXPECT_TRUE(tray.notes.back().text.contains(QString::fromUtf8(c.detail)));
        }
    }
    // The bar has room for the wait's end alone; once over, the lines say no more of it.
    EXPECT_TRUE(barLine().contains(QStringLiteral("等待邮件服务器，最晚到 15时16分2秒")))
        << barLine().toStdString();
    report([](ShopHealth& h) { h.MailWaitOver(); });
    EXPECT_FALSE(pageLine().contains(QStringLiteral("等待"))) << pageLine().toStdString();
    EXPECT_FALSE(barLine().contains(QStringLiteral("等待"))) << barLine().toStdString();
    // No box waited for the seller in all of that.
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(HealthWindowTest, HistoryReadsNewestFirstAndTakesChangesWhileOpen) {
    open();
    report([](ShopHealth& h) {
        h.MonitoringStarted();
        h.ScanRead();
        h.MailFailed(GBK("超时"));
    });
    click(QStringLiteral("按钮_状态记录"));
    HealthHistoryDialog* history = window->HealthView().History();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    // The main window stays usable beside it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTableWidget* table = history->Table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), StateName(ShopState::MailFailing));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("超时"));
    EXPECT_EQ(table->item(1, 1)->text(), StateName(ShopState::Normal));

    report([](ShopHealth& h) { h.MonitoringStopped(); });
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 1)->text(), StateName(ShopState::Idle));
}

TEST_F(HealthWindowTest, StockLowIsALineAndANotificationNeverABox) {
    open();
    EXPECT_TRUE(window->HealthView().PageLine()->Alert()->isHidden());
    report([](ShopHealth& h) {
        h.SetStockLowThreshold(3);
        h.StockLeft("1fcs", 3);
    });
    const QString line = window->HealthView().PageLine()->Alert()->text();
    EXPECT_FALSE(window->HealthView().PageLine()->Alert()->isHidden());
    EXPECT_TRUE(line.contains(QStringLiteral("“1fcs”只剩 3 个"))) << line.toStdString();
    ASSERT_EQ(tray.notes.size(), 1u);
    EXPECT_EQ(tray.notes.back().text, line);
    EXPECT_TRUE(boxes.Shown().empty());

    // Keys of another product leave it; keys of this one end it.
    AddStock(window->ProductList(), {"2abc", GBK("卡密X"), "0.01"});
    settle();
    EXPECT_FALSE(window->HealthView().PageLine()->Alert()->isHidden());
    AddStock(window->ProductList(), {"1fcs", GBK("卡密Y\r\n卡密Z"), "0.01"});
    settle();
    EXPECT_TRUE(window->HealthView().PageLine()->Alert()->isHidden());
}

// Each layout asked for done, up to the window's, one level a turn.
void settleLayouts() {
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
}

// The events a widget is sent, by kind, from the filter's start on.
class EventCount final : public QObject {
  public:
    explicit EventCount(QObject* watched) : watched_(watched) {
        watched_->installEventFilter(this);
    }
    ~EventCount() override { watched_->removeEventFilter(this); }
    int of(QEvent::Type type) const { return counts_.value(type); }
    bool eventFilter(QObject*, QEvent* event) override {
        ++counts_[event->type()];
        return false;
    }

  private:
    QObject* watched_;
    QHash<QEvent::Type, int> counts_;
};

// While monitoring, each scan gives the lines a new time and nothing else: no layout above
// the lines is done again (the window was then drawn whole at every scan, in software under a
// window with a web view), and a report that changes nothing the lines show is not drawn.
TEST_F(HealthWindowTest, AScanThatOnlyMovesTheTimeRedrawsTheLinesAlone) {
    open();
    window->Pages()->setCurrentIndex(kMonitorPage);
    HealthReport report;
    report.state = ShopState::Normal;
    report.since = "2027-01-05 01:00:00";
    report.lastScan = "2027-01-05 01:02:03";
    WindowHealth& view = window->HealthView();
    view.PageLine()->Show(report);
    view.BarLine()->Show(report);
    FirstRunChecklist* checklist = window->MonitorView()->Checklist();
    checklist->SetSignedIn(FirstRunChecklist::Mark::Done);
    settleLayouts();

    const EventCount windowEvents(window.get());
    const EventCount pagesEvents(window->Pages());
    const EventCount pageText(view.PageLine()->Text());
    const EventCount barText(view.BarLine()->Text());
    const EventCount checked(checklist->SignInLine());
    for (const char* scan : {"2027-01-05 01:02:13", "2027-01-05 01:02:23"}) {
        report.lastScan = scan;
        view.PageLine()->Show(report);
        view.BarLine()->Show(report);
        checklist->SetSignedIn(FirstRunChecklist::Mark::Done);
        settle();
        settle();
    }
    EXPECT_TRUE(pageLine().contains(QStringLiteral("01:02:23")));
    EXPECT_TRUE(barLine().contains(QStringLiteral("01:02:23")));
    EXPECT_EQ(windowEvents.of(QEvent::LayoutRequest), 0);
    EXPECT_EQ(pagesEvents.of(QEvent::LayoutRequest), 0);
    EXPECT_EQ(checked.of(QEvent::StyleChange), 0);
    EXPECT_EQ(checked.of(QEvent::Paint), 0);
    const int pagePaints = pageText.of(QEvent::Paint);
    const int barPaints = barText.of(QEvent::Paint);

    // The same report again: nothing is drawn.
    view.PageLine()->Show(report);
    view.BarLine()->Show(report);
    settleLayouts();
    EXPECT_EQ(pageText.of(QEvent::Paint), pagePaints);
    EXPECT_EQ(barText.of(QEvent::Paint), barPaints);

    // A line that needs more room still gets it.
    report.state = ShopState::NetworkError;
    report.detail.clear();
    for (int part = 0; part < 20; ++part)
        report.detail += GBK("连接超时，");
    const int before = view.PageLine()->height();
    view.PageLine()->Show(report);
    settleLayouts();
    EXPECT_GT(view.PageLine()->height(), before);
}

TEST_F(HealthWindowTest, AnUnreadableHistoryIsToldAndTheStateStillShown) {
    ASSERT_TRUE(writeFile(temp.file(std::string(kHealthHistoryName)), std::string(4096, 'x')));
    open();
    const std::vector<std::string> shown = shownTexts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(temp.file(std::string(kHealthHistoryName))), std::string::npos);
    EXPECT_EQ(shownStyles()[0], platform::kMessageError);

    report([](ShopHealth& h) {
        h.MonitoringStarted();
        h.ScanSignedOut(GBK("登录页"));
    });
    EXPECT_TRUE(pageLine().startsWith(QStringLiteral("状态：未登录")));
    click(QStringLiteral("按钮_状态记录"));
    QLabel* problem = find<QLabel>(QStringLiteral("标签_状态记录问题"));
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_EQ(problem->text(), platform::gbkToQString(window->Health().HistoryProblem()));
    // The file is left as it was.
    EXPECT_EQ(bytesToText(readFile(temp.file(std::string(kHealthHistoryName)))),
              std::string(4096, 'x'));
}

// A change to the monitor list, made as the worker does, not yet written.
void addUnsavedPayment(MainWindow& window) {
    RecordList& monitor = window.MonitorList();
    const int row = monitor.AddRow();
    monitor.WriteCell(row, MonitorColumn::TradeNumber, "2026122000001");
}

TEST_F(HealthWindowTest, CloseGoesToTheTrayWhenChosenAndQuitRunsTheNormalClose) {
    settings.Set("CloseToTray", "1");
    open();
    ASSERT_TRUE(window->CloseToTrayBox()->isChecked());
    int shutdowns = 0;
    window->AddShutdownStep(window.get(), [&] { ++shutdowns; });
    addUnsavedPayment(*window);

    window->close();
    settle();
    // Hidden, and nothing of the close ran: the monitor goes on.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->IsClosing());
    EXPECT_EQ(shutdowns, 0);
    ASSERT_EQ(tray.notes.size(), 1u);
    EXPECT_FALSE(tray.notes.back().warning);

    // A click on the icon brings it back; a second close to the tray says nothing again.
    tray.activated();
    EXPECT_TRUE(window->isVisible());
    window->close();
    settle();
    EXPECT_EQ(tray.notes.size(), 1u);

    QAction* quit = tray.action(QStringLiteral("菜单_退出"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    settle();
    EXPECT_TRUE(window->IsClosing());
    EXPECT_EQ(shutdowns, 1);
    EXPECT_NE(readData(ListKind::Monitor).find("2026122000001"), std::string::npos);
}

TEST_F(HealthWindowTest, HiddenInTheTrayTheProgramEndsOnlyByItsOwnClose) {
    settings.Set("CloseToTray", "1");
    open();
    addUnsavedPayment(*window);
    window->close();
    ASSERT_FALSE(window->isVisible());
    bool ranOn = false;
    QTimer::singleShot(0, [&] {
        // As a box without a parent (a failed write told) that opens and closes meanwhile.
        QWidget box;
        box.show();
        box.close();
        // Two turns of the event loop later the program still runs; then the tray's "退出".
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                QMetaObject::invokeMethod(
                    qApp,
                    [&] {
                        ranOn = true;
                        tray.action(QStringLiteral("菜单_退出"))->trigger();
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
    // Were neither to end it, the test's time-out would.
    QApplication::exec();
    EXPECT_TRUE(ranOn) << "the program ended by itself";
    EXPECT_TRUE(window->IsClosing());
    EXPECT_NE(readData(ListKind::Monitor).find("2026122000001"), std::string::npos);
}

TEST_F(HealthWindowTest, GoingToTheTrayTellsWhatGoesOnWithoutTheWindow) {
    settings.Set("CloseToTray", "1");
    struct Case {
        const char* what;
        std::function<void(ShopHealth&)> input;
        const char* told;
        bool warning;
    };
    const Case cases[] = {
        {"not monitoring", [](ShopHealth&) {}, "监控未开始", false},
        {"monitoring",
         [](ShopHealth& h) {
             h.MonitoringStarted();
             h.ScanRead();
         },
         "监控和发货照常进行", false},
        {"the mail refused",
         [](ShopHealth& h) {
             h.MonitoringStarted();
             h.MailFailed(GBK("535 Authentication failed"));
         },
         "邮箱异常", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        report(c.input);
        tray.notes.clear();
        window->close();
        ASSERT_EQ(tray.notes.size(), 1u);
        EXPECT_TRUE(tray.notes[0].text.contains(QString::fromUtf8(c.told)))
            << tray.notes[0].text.toStdString();
        // Only while deliveries really go on does it say so.
        EXPECT_EQ(tray.notes[0].text.contains(QStringLiteral("照常进行")),
                  std::string(c.told) == "监控和发货照常进行");
        EXPECT_EQ(tray.notes[0].warning, c.warning);
        window.reset();
    }
}

TEST_F(HealthWindowTest, ANoticeClickedBringsTheWindowBackAndALapsedSignInItsPage) {
    settings.Set("CloseToTray", "1");
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    report([](ShopHealth& h) {
        h.SetStockLowThreshold(3);
        h.StockLeft("1fcs", 3);
    });
    window->close();
    tray.noticeClicked();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Pages()->currentIndex(), kStockPage);

    window->close();
    report([](ShopHealth& h) {
        h.MonitoringStarted();
        h.ScanSignedOut(GBK("登录页"));
    });
    ASSERT_FALSE(window->isVisible());
    tray.noticeClicked();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Pages()->currentIndex(), kSignInPage);
}

TEST_F(HealthWindowTest, TheSignInQuestionEndsWithEveryStateReachedSignedIn) {
    open();
    SignInPage* page = window->SignInPanel();
    const auto asked = [&] { return page->RenewalNotice()->isVisibleTo(window.get()); };
    const auto browserShown = [&] { return !page->Browser()->isHidden(); };
    report([](ShopHealth& h) { h.MonitoringStarted(); });
    struct Case {
        const char* what;
        std::function<void(ShopHealth&)> input;
        bool asking;
    };
    const Case cases[] = {
        {"a network error says nothing of the sign-in",
         [](ShopHealth& h) {
             for (int i = 0; i < 3; ++i)
                 h.ScanFailed(GBK("超时"));
         },
         true},
        {"the page read, the mail refused",
         [](ShopHealth& h) {
             h.ScanRead();
             h.MailFailed(GBK("535 Authentication failed"));
         },
         false},
        {"the page read, its form changed",
         [](ShopHealth& h) { h.ScanPageChanged(GBK("页面有 5 条记录，一条也未识别")); }, false},
        {"the page read", [](ShopHealth& h) { h.ScanRead(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        report([](ShopHealth& h) { h.ScanSignedOut(GBK("登录页")); });
        ASSERT_TRUE(asked());
        ASSERT_TRUE(browserShown());
        report(c.input);
        EXPECT_EQ(asked(), c.asking);
        // Monitoring goes on: a question ended puts the browser away.
        EXPECT_EQ(browserShown(), c.asking);
    }
    // A stop ends it too, and leaves the browser as a stop does.
    report([](ShopHealth& h) { h.ScanSignedOut(GBK("登录页")); });
    report([](ShopHealth& h) { h.MonitoringStopped(); });
    EXPECT_FALSE(asked());
    EXPECT_TRUE(browserShown());
}

TEST_F(HealthWindowTest, CloseClosesWhenNotChosen) {
    open();
    EXPECT_FALSE(window->CloseToTrayBox()->isChecked());
    addUnsavedPayment(*window);
    closeWindow();
    EXPECT_TRUE(window->IsClosing());
    EXPECT_NE(readData(ListKind::Monitor).find("2026122000001"), std::string::npos);
}

class NoTrayWindowTest : public WindowTest {
  protected:
    ~NoTrayWindowTest() override { window.reset(); }

    RecordingTray tray{false};
};

TEST_F(NoTrayWindowTest, CloseClosesWithoutATrayEvenWhenChosen) {
    settings.Set("CloseToTray", "1");
    open();
    addUnsavedPayment(*window);
    // The lines still show the state.
    window->Health().MonitoringStarted();
    window->Health().MailFailed(GBK("超时"));
    settle();
    EXPECT_TRUE(window->HealthView().PageLine()->Text()->text().contains(QStringLiteral("超时")));
    closeWindow();
    EXPECT_TRUE(window->IsClosing());
    EXPECT_NE(readData(ListKind::Monitor).find("2026122000001"), std::string::npos);
}

}  // namespace
}  // namespace qelt::test
