// The search box beside the page tabs and 重新发送 on the sold page, in the real window on the
// offscreen platform: what Enter finds, the actions each hit allows, the resend served as a
// stopped monitor serves it (a worker thread over the window's host, mailing through a real
// SMTP server) and its answer shown without a box, and "转到待处理" on the row's own buttons.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <thread>

#include "mail/smtp_session.h"
#include "monitor/network_ports.h"
#include "monitor/unserved_service.h"
#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "shell/lookup_box.h"
#include "shell/page_selection.h"
#include "shell/sold_page.h"
#include "shell/window_host.h"
#include "tests/mail/smtp_peer.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

std::string gbk(const std::string& utf8) {
    return platform::utf8ToGbk(utf8);
}

class WindowLookup : public WindowTest {
  protected:
    WindowLookup() : server("tests/mail/smtp_server.py", {"--auth-in-clear"}) {
        EXPECT_TRUE(SmtpConnect(session, "127.0.0.1", server.port(), kPeerUser, kPeerPassword,
                                std::nullopt, {MailSecurity::None, {}}));
    }
    // A shop with a sale mailed (T1), one whose mail may have gone out with its 待确认 row
    // (T2), and a payment waiting for stock (T3).
    void openShop() {
        writeData(ListKind::Monitor,
                  gbk("2026122010001----2026-12-20 10:00----转账-1ycs|135792468----0.01----"
                      "发送成功\r\n"
                      "2026122010003----2026-12-20 10:05----转账-2abc|135792468----0.05----"
                      "\r\n"));
        writeData(ListKind::Sold,
                  gbk("1ycs----KEY-ONE----2026122010001----135792468@qq.com----0.01----"
                      "成功 2026年12月20日10时\r\n"
                      "1ycs----KEY-TWO----2026122010002----24680@qq.com----0.01----"
                      "发送中 2026年12月20日10时2分\r\n"));
        writeData(ListKind::Unserved,
                  gbk("2026122010002----2026-12-20 10:02----转账-1ycs|24680----0.01----1ycs----"
                      "24680----待确认----没有回答----1--------\r\n"
                      "2026122010003----2026-12-20 10:05----转账-2abc|135792468----0.05----2abc"
                      "----135792468----库存不足--------0--------\r\n"));
        open();
        box = window->Lookup();
        results = box->Results();
    }
    void type(const QString& text) {
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
        settle();
    }
    QString hitText(int row) { return results->Hits()->model()->index(row, 0).data().toString(); }
    void selectHit(int row) {
        results->Hits()->setCurrentIndex(results->Hits()->model()->index(row, 0));
        settle();
    }
    QPushButton* button(const char* name) { return find<QPushButton>(QString::fromUtf8(name)); }
    QString label(const char* name) { return find<QLabel>(QString::fromUtf8(name))->text(); }
    // Serves the desk as the window's own worker does while monitoring is stopped, until the
    // answer is shown on the label.
    void serveUntil(const char* labelName, const QString& shown) {
        StopRequest stop;
        struct NoPage : PageSource {
            FetchedPage Fetch(const StopRequest&) override { return {}; }
        } page;
        WindowHost host(*window);
        SessionMail mail(session);
        std::thread worker([&] {
            WorkerContext context{host, page, mail, "@qq.com", stop, {}, 1, 0};
            context.desk = &window->Desk();
            ServeUnserved(context);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (label(labelName) != shown && std::chrono::steady_clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        worker.join();
        EXPECT_EQ(label(labelName), shown);
    }

    PythonServer server;
    SmtpSession session;
    LookupBox* box = nullptr;
    LookupDialog* results = nullptr;
};

TEST_F(WindowLookup, TheBoxFindsABuyersPaymentsAndResendsTheSameKey) {
    openShop();
    // Beside the page tabs, on every page.
    for (int page : {kSignInPage, kSoldPage, kMonitorPage}) {
        window->Pages()->setCurrentIndex(page);
        settle();
        EXPECT_TRUE(box->isVisible()) << page;
    }
    type(QStringLiteral("  135792468 "));
    ASSERT_TRUE(results->isVisible());
    EXPECT_EQ(label("标签_查找结果"), QStringLiteral("“135792468”找到 2 笔付款"));
    ASSERT_EQ(results->Hits()->model()->rowCount(), 2);
    // Newest first: the payment waiting for stock, then the sale.
    EXPECT_TRUE(hitText(0).contains(QStringLiteral("待处理：库存不足")))
        << hitText(0).toStdString();
    EXPECT_TRUE(hitText(1).contains(QStringLiteral("卡密 KEY-ONE（1ycs）")))
        << hitText(1).toStdString();
    selectHit(0);
    EXPECT_FALSE(button("按钮_查找重新发送")->isEnabled());
    EXPECT_TRUE(button("按钮_转到待处理")->isEnabled());
    selectHit(1);
    EXPECT_TRUE(button("按钮_查找重新发送")->isEnabled());
    EXPECT_FALSE(button("按钮_转到待处理")->isEnabled());

    button("按钮_查找重新发送")->click();
    settle();
    // Asked once: no second click while the desk has it.
    EXPECT_FALSE(button("按钮_查找重新发送")->isEnabled());
    serveUntil("标签_查找操作结果", QStringLiteral("已重新发送同一卡密到 135792468@qq.com"));
    const PeerReport report = collectReport(server);
    ASSERT_EQ(report.mails.size(), 1u);
    EXPECT_EQ(report.mails[0].at("to"), "135792468@qq.com");
    EXPECT_NE(report.mails[0].at("body").find("KEY-ONE"), std::string::npos);
    // Shown again with the note, the same hit selected.
    EXPECT_TRUE(hitText(1).contains(QStringLiteral("；重新发送成功 "))) << hitText(1).toStdString();
    EXPECT_EQ(results->Hits()->currentIndex().row(), 1);
    EXPECT_NE(window->SoldList().ReadCell(0, SoldColumn::Status).find(gbk("，重新发送成功 ")),
              std::string::npos);
    EXPECT_EQ(window->ProductList().RowCount(), 0);

    // The payment waiting for stock: its own row on the monitor page, selected.
    selectHit(0);
    button("按钮_转到待处理")->click();
    settle();
    EXPECT_EQ(window->Pages()->currentIndex(), kMonitorPage);
    auto* unserved = find<QTreeView>(QStringLiteral("超级列表框_待处理"));
    const QModelIndex current = unserved->currentIndex();
    EXPECT_EQ(current.sibling(current.row(), UnservedColumn::Reason).data().toString(),
              QStringLiteral("库存不足"));

    type(QStringLiteral("999999"));
    EXPECT_EQ(results->Hits()->model()->rowCount(), 0);
    EXPECT_TRUE(label("标签_查找结果").startsWith(QStringLiteral("没有找到“999999”")));
    EXPECT_FALSE(button("按钮_查找重新发送")->isEnabled());
    EXPECT_FALSE(button("按钮_转到待处理")->isEnabled());
}

// The sold page's 重新发送 acts on the one selected sale: a 待确认 one is settled as its
// row's resend, and the answer shows beside the buttons.
TEST_F(WindowLookup, TheSoldPagesResendMailsTheSelectedSalesKey) {
    openShop();
    window->Pages()->setCurrentIndex(kSoldPage);
    settle();
    QPushButton* resend = button("按钮_重新发送已售");
    EXPECT_FALSE(resend->isEnabled());  // nothing selected
    RecordList& sold = window->SoldList();
    auto* view = find<QTreeView>(QStringLiteral("超级列表框3"));
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    settle();
    EXPECT_FALSE(resend->isEnabled());  // two rows: which one?
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    ASSERT_EQ(sold.SelectedRows(), std::vector<int>{1});
    EXPECT_TRUE(resend->isEnabled());
    resend->click();
    settle();
    EXPECT_FALSE(resend->isEnabled());
    serveUntil("标签_重新发送结果", QStringLiteral("已重新发送同一卡密"));
    const PeerReport report = collectReport(server);
    ASSERT_EQ(report.mails.size(), 1u);
    EXPECT_EQ(report.mails[0].at("to"), "24680@qq.com");
    EXPECT_NE(report.mails[0].at("body").find("KEY-TWO"), std::string::npos);
    EXPECT_EQ(std::string(sold.ReadCell(1, SoldColumn::Status)).rfind(gbk("成功 "), 0), 0u);
    EXPECT_TRUE(resend->isEnabled());
}

}  // namespace
}  // namespace qelt::test
