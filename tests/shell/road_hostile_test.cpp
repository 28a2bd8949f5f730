// The whole road against hostile peers: a buyer's memo of markup on the record page, and a
// mail server that accepts the connection and then says nothing.
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "shell/health_status_line.h"
#include "shell/main_window.h"
#include "shell/page_selection.h"
#include "shell/record_table_model.h"
#include "shell/window_health.h"
#include "tests/shell/road_fixture.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

class HostileRoad : public RoadTest {
  protected:
    // The program mails through this server instead of the sandbox's, in plain text.
    void mailThrough(const Peer& server) {
        settings.Set("MailServer", "127.0.0.1");
        settings.Set("MailPort", std::to_string(server.port()));
        settings.Set("MailSecurity", "none");
    }

    // Clicks a button that starts a mail login check against a server that stays silent, and
    // follows the check until the server goes; the box it ends with is the one test's.
    void clickWhileTheServerSaysNothing(QAbstractButton* button, Peer& silent) {
        bool timerFired = false;
        bool firedWhileChecking = false;
        QTimer::singleShot(0, [&] {
            timerFired = true;
            firedWhileChecking = !button->isEnabled() && boxes.Shown().empty();
        });
        button->click();
        // The click has returned while the exchange goes on elsewhere: its outcome comes
        // through the window's events, so none can be here yet.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(boxes.Shown().empty());
        ASSERT_TRUE(waitUntil([&] { return !silent.lines("EVENT CONNECT ").empty(); }));
        ASSERT_TRUE(waitUntil([&] { return timerFired; }));
        EXPECT_TRUE(firedWhileChecking);
        button->click();  // disabled meanwhile: no second check
        silent.stop();
        ASSERT_TRUE(waitUntil([&] { return !boxes.Shown().empty(); }));
        EXPECT_TRUE(button->isEnabled());
    }
};

TEST_F(HostileRoad, TheTestButtonLeavesTheWindowFreeWhileTheServerSaysNothing) {
    Peer silent("tests/mail/smtp_script_server.py", {"silent-greeting"});
    mailThrough(silent);
    MainWindow& window = open();
    clickWhileTheServerSaysNothing(window.MailTestButton(), silent);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The server went without a word: the connection's loss is the reason.
    EXPECT_EQ(boxes.Shown()[0].text, GBK("登陆失败\r\n原因：邮件服务器出错：网络出错!"));
}

TEST_F(HostileRoad, TheStartLeavesTheWindowFreeWhileTheServerSaysNothingThenMonitors) {
    Peer silent("tests/mail/smtp_script_server.py", {"silent-greeting"});
    mailThrough(silent);
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    QTimer::singleShot(0, [&] {
        // Monitoring waits for the check's outcome.
        EXPECT_TRUE(window.MonitoringButton()->isHidden());
    });
    clickWhileTheServerSaysNothing(window.StartButton(), silent);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              GBK("|~提示:邮箱无法登陆，请正确设置发货邮箱~|\r\n原因：邮件服务器出错：网络出错!"));
    EXPECT_FALSE(window.MonitoringButton()->isHidden());
    EXPECT_TRUE(window.StartButton()->isHidden());
    EXPECT_TRUE(waitUntil([&] { return fetches() >= 2; }));
}

// The close waits for the delivery under way, serving the window's events: what the seller
// clicks meanwhile starts nothing. The status line, and the close, say what it waits for.
TEST_F(HostileRoad, ClosingDuringASilentDeliveryTakesNoClicks) {
    Peer mailServer("tests/mail/smtp_script_server.py", {"silent-after-data"});
    mailThrough(mailServer);
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    pay("0.01", "转账-1fcs|111");
    // The mail's text has gone; the worker waits for a reply that does not come.
    ASSERT_TRUE(waitUntil([&] { return !mailServer.lines("EVENT GOT 1 .").empty(); }));
    const QString waiting = QStringLiteral("正在等待邮件服务器 127.0.0.1 确认收下邮件，最晚到 ");
    const auto pageLine = [&] { return window.HealthView().PageLine()->Text()->text(); };
    ASSERT_TRUE(waitUntil([&] { return pageLine().contains(waiting); }))
        << pageLine().toStdString();

    struct Seen {
        bool ran = false;
        bool start = true, monitoring = true, mailTest = true, pages = true;
        std::size_t connections = 0;
        QString closing;
        bool closingShown = false;
    } seen;
    QTimer::singleShot(0, [&] {
        seen.ran = true;
        if (const QLabel* line = window.HealthView().ClosingLabel()) {
            seen.closing = line->text();
            seen.closingShown = line->isVisible() && line->isEnabled();
        }
        seen.start = window.StartButton()->isEnabled();
        seen.monitoring = window.MonitoringButton()->isEnabled();
        seen.mailTest = window.MailTestButton()->isEnabled();
        seen.pages = window.Pages()->isEnabled();
        // "监控中", then "开始监控", then "监控中" again, which ends whatever the first two
        // may have started, so the close ends in any case.
        window.MonitoringButton()->click();
        window.StartButton()->click();
        window.MonitoringButton()->click();
        seen.connections = mailServer.lines("EVENT CONNECT ").size();
        mailServer.stop();  // the delivery ends at once
    });
    close();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(seen.ran);
    EXPECT_FALSE(seen.start);
    EXPECT_FALSE(seen.monitoring);
    EXPECT_FALSE(seen.mailTest);
    EXPECT_FALSE(seen.pages);
    EXPECT_EQ(seen.connections, 1u);  // no second login
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(seen.closingShown);
    EXPECT_TRUE(seen.closing.startsWith(QStringLiteral("正在关闭：") + waiting))
        << seen.closing.toStdString();
}

TEST_F(HostileRoad, AMemoOfMarkupIsNoRecordAndOneInTheMonitorFileReadsAsItIs) {
    const std::string picture = temp.path() + "/picture.png";
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(picture));
    std::string markup = "135792468";
    for (int depth = 0; depth < 6; ++depth)
        markup = "<table><tr><td>" + markup + "</td></tr></table>";
    // Longer than a cell shows, shorter than a tooltip.
    const std::string memo = "转账-1fcs|<img src=\"file://" + picture + "\" width=30000>" + markup;
    // A row of markup kept from an earlier run (the record page never shows a memo so).
    ASSERT_TRUE(platform::createFolders(temp.path() + "/data"));
    ASSERT_TRUE(
        platform::replaceFile(RecordFilePath(temp.path() + "/data", MonitorRecordFileName()),
                              "2015022300001----2015.02.23 09:05----" + platform::utf8ToGbk(memo) +
                                  "----0.01----" + GBK("发送失败") + "\r\n"));
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    // On the page, the same memo is no payment record: no row, no mail, the key stays.
    pay("0.01", memo);
    const int seen = fetches();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= seen + 1; }));
    RecordList& monitor = window.MonitorList();
    EXPECT_EQ(monitor.RowCount(), 1);
    EXPECT_EQ(window.ProductList().RowCount(), 1);
    EXPECT_EQ(monitor.ReadCell(0, MonitorColumn::Memo), platform::utf8ToGbk(memo));

    window.Pages()->setCurrentIndex(kMonitorPage);
    auto* view = window.findChild<QTreeView*>(QStringLiteral("超级列表框1"));
    ASSERT_NE(view, nullptr);
    view->viewport()->repaint();
    const QModelIndex cell = view->model()->index(0, MonitorColumn::Memo);
    const QString asGiven = platform::gbkToQString(platform::utf8ToGbk(memo));
    EXPECT_EQ(cell.data().toString(), asGiven.left(kCellDisplayCharacters) + QChar(0x2026));
    EXPECT_EQ(shownToolTip(view, cell), asGiven);
}

}  // namespace
}  // namespace qelt::test
