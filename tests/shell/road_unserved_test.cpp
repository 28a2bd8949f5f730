// The 待处理 list on the whole road: payments the sandbox's record page lists that do not end in
// a mail sent show with their reason in the real window, a mail server that comes back delivers
// the owed sale by itself, stock added for waiting payments serves them in the order paid, and
// each of the seller's actions works, while monitoring runs and while it is stopped, and holds
// after a restart.
//
// The retries' clock is the system's plus a shift the test moves on, so that a try due in
// minutes is due at the next scan.
#include <QAbstractButton>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <filesystem>

#include "unserved/unserved_rows.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "shell/monitor_switch.h"
#include "shell/page_selection.h"
#include "shell/unserved_actions.h"
#include "shell/unserved_panel.h"
#include "tests/shell/road_fixture.h"

namespace qelt::test {
namespace {

using platform::utf8ToGbk;

class UnservedRoad : public RoadTest {
  protected:
    MainWindow& openShifted() {
        MainWindow& window = open();
        app->Monitor().SetClock([this] { return SystemSeconds() + shift.load(); });
        window.Pages()->setCurrentIndex(kMonitorPage);
        return window;
    }
    RecordList& unserved() { return app->Window().UnservedList(); }
    int rowOf(const std::string& trade) { return FindAnyUnserved(unserved(), trade); }
    Text cell(const std::string& trade, int column) {
        const int row = rowOf(trade);
        return row < 0 ? Text() : Text(unserved().ReadCell(row, column));
    }
    Text reason(const std::string& trade) { return cell(trade, UnservedColumn::Reason); }
    Text settled(const std::string& trade) { return cell(trade, UnservedColumn::Settled); }
    bool waitForReason(const std::string& trade, const char* text) {
        return waitUntil([&] { return reason(trade) == utf8ToGbk(text); });
    }
    // Selects the payment's row in the 待处理 view as the seller does and presses the button.
    void act(const std::string& trade, const char* button) {
        auto* view = app->Window().findChild<QTreeView*>(QStringLiteral("超级列表框_待处理"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        int found = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, UnservedColumn::TradeNumber).data().toString() ==
                QString::fromStdString(trade))
                found = r;
        }
        ASSERT_GE(found, 0) << trade;
        view->selectionModel()->select(model->index(found, 0), QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        auto* pressed = app->Window().findChild<QPushButton*>(QString::fromUtf8(button));
        ASSERT_NE(pressed, nullptr) << button;
        ASSERT_TRUE(pressed->isEnabled()) << button << " " << trade;
        pressed->click();
    }
    QString resultLine() {
        return app->Window().findChild<QLabel*>(QStringLiteral("标签_待处理结果"))->text();
    }
    int openCount() { return app->Window().UnservedView()->OpenCount(); }
    // A mail sink on the port of the one the settings name, for a server that comes back.
    std::unique_ptr<Peer> sinkOnMailPort() {
        const std::string folder = temp.path() + "/mail" + std::to_string(++sinks_);
        std::filesystem::create_directories(folder);
        return std::make_unique<Peer>(
            "tools/sandbox/mail_sink.py",
            std::vector<std::string>{"--password", "pw-road", "--mail-dir", folder, "--cert-dir",
                                     certs, "--port", std::to_string(mail.port())});
    }
    // Stock added on the stock page as the seller adds it.
    void addOnStockPage(const char* identifier, const char* price, const char* keys) {
        MainWindow& window = app->Window();
        window.Pages()->setCurrentIndex(kStockPage);
        window.findChild<QLineEdit*>(QStringLiteral("编辑框6"))
            ->setText(QString::fromUtf8(identifier));
        window.findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QString::fromUtf8(price));
        window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框3"))
            ->setPlainText(QString::fromUtf8(keys));
        window.findChild<QAbstractButton*>(QStringLiteral("按钮_添加"))->click();
        window.Pages()->setCurrentIndex(kMonitorPage);
    }

    std::atomic<std::int64_t> shift{0};

  private:
    int sinks_ = 0;
};

TEST_F(UnservedRoad, EachPaymentLeftUnservedShowsWithItsReason) {
    MainWindow& window = openShifted();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("2fcs", "卡密B", "0.02");
    addProduct("3fcs", "卡密C", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    // Sold once, so known: the next payment for it finds no stock.
    const std::string sold = pay("0.01", "转账-1fcs|100");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));

    const struct {
        const char* amount;
        const char* memo;
        const char* reason;
        const char* detailHas;  // a part of the detail, or empty
    } cases[] = {
        {"0.01", "转账-9zzz|111", "无此商品", ""},
        {"0.01", "转账-1fcs|222", "库存不足", ""},
        {"0.01", "转账-2fcs|333", "金额不符", "价格 0.02，付款 0.01"},
        {"0.01", "转账1fcs|444", "备注无法识别", ""},
        {"0.01", "转账-1fcs|55a", "备注无法识别", ""},
        {"0.01", "转账-3fcs|666", "发送失败", "Message refused by the sandbox"},
    };
    // All in one scan: only the last one's mail is tried, and the server refuses it.
    ASSERT_EQ(mail.command("refuse-next 1").rfind("OK", 0), 0u);
    std::vector<std::string> trades;
    for (const auto& c : cases)
        trades.push_back(pay(c.amount, c.memo));
    for (std::size_t i = 0; i < trades.size(); ++i)
        ASSERT_TRUE(waitForReason(trades[i], cases[i].reason)) << cases[i].memo;
    for (std::size_t i = 0; i < trades.size(); ++i) {
        SCOPED_TRACE(cases[i].memo);
        const int row = rowOf(trades[i]);
        EXPECT_EQ(unserved().ReadCell(row, UnservedColumn::Memo), utf8ToGbk(cases[i].memo));
        EXPECT_EQ(unserved().ReadCell(row, UnservedColumn::Amount), cases[i].amount);
        const Text detail(unserved().ReadCell(row, UnservedColumn::Detail));
        EXPECT_NE(detail.find(utf8ToGbk(cases[i].detailHas)), Text::npos)
            << platform::gbkToUtf8(detail);
        EXPECT_TRUE(IsOpenUnserved(unserved(), row));
    }
    EXPECT_EQ(rowOf(sold), -1);  // a sale mailed at once leaves no row
    EXPECT_EQ(openCount(), 6);
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("按钮_底部待处理"))->text(),
              QStringLiteral("待处理 6 笔"));
    EXPECT_EQ(window.ProductList().RowCount(), 2);  // the refused mail kept its key

    // Kept in its file and shown again after a restart.
    close();
    app.reset();
    const Text file = recordFile(UnservedRecordFileName());
    for (const auto& c : cases)
        EXPECT_NE(file.find(utf8ToGbk(c.reason)), Text::npos) << c.reason;
    openShifted();
    EXPECT_EQ(unserved().RowCount(), 6);
    EXPECT_EQ(openCount(), 6);
    EXPECT_EQ(reason(trades[5]), GBK("发送失败"));
}

// Down from some moment after the start, or already at the start (the mail login failed, and
// the session has never logged in in this run).
class MailServerDown : public UnservedRoad, public testing::WithParamInterface<bool> {};

TEST_P(MailServerDown, ForAWhileTheOwedSaleIsMailedByItselfOnceItIsBack) {
    const bool downAtStart = GetParam();
    MainWindow& window = openShifted();
    addProduct("1fcs", "卡密A", "0.01");
    if (downAtStart) mail.stop();
    clickStart();
    EXPECT_EQ(boxes.Shown().size(), downAtStart ? 1u : 0u);
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    mail.stop();
    const std::string trade = pay("0.01", "转账-1fcs|111");
    ASSERT_TRUE(waitForReason(trade, "发送失败"));
    EXPECT_EQ(cell(trade, UnservedColumn::Tries), "1");
    EXPECT_FALSE(cell(trade, UnservedColumn::NextTry).empty());
    EXPECT_EQ(window.ProductList().RowCount(), 1);

    // Still down at the next try, a minute on: counted, and the one after set further off.
    const Text firstNext = cell(trade, UnservedColumn::NextTry);
    shift += 61;
    ASSERT_TRUE(waitUntil([&] { return cell(trade, UnservedColumn::Tries) == "2"; }));
    EXPECT_GT(cell(trade, UnservedColumn::NextTry), firstNext);
    EXPECT_TRUE(settled(trade).empty());

    std::unique_ptr<Peer> back = sinkOnMailPort();
    shift += 5 * 60 + 1;
    ASSERT_TRUE(waitUntil([&] { return !settled(trade).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    const auto delivered = back->buyerMails();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find(" 111@qq.sandbox.test " + trade + " "), std::string::npos)
        << delivered[0];
    EXPECT_EQ(openCount(), 0);
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("按钮_底部待处理"))->isHidden());
    EXPECT_EQ(window.ProductList().RowCount(), 0);
    const int monitorRow = window.MonitorList().FindRow(MonitorColumn::TradeNumber, trade);
    ASSERT_GE(monitorRow, 0);
    EXPECT_EQ(window.MonitorList().ReadCell(monitorRow, MonitorColumn::Status), GBK("发送成功"));
}

INSTANTIATE_TEST_SUITE_P(Mail, MailServerDown, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AtTheStart" : "AfterTheStart");
                         });

TEST_F(UnservedRoad, StockAddedForWaitingPaymentsServesThemInTheOrderPaid) {
    MainWindow& window = openShifted();
    addProduct("4fcs", "卡密D", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    // 3fcs never had stock; 4fcs had, and runs out. Each pair paid in a scan of its own.
    const std::string sold = pay("0.01", "转账-4fcs|100");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    std::vector<std::string> paid;
    for (const char* qq : {"111", "222"}) {
        paid.push_back(pay("0.01", std::string("转账-3fcs|") + qq));
        paid.push_back(pay("0.01", std::string("转账-4fcs|") + qq));
        ASSERT_TRUE(waitForReason(paid[paid.size() - 2], "无此商品"));
        ASSERT_TRUE(waitForReason(paid.back(), "库存不足"));
    }

    const struct {
        const char* identifier;
        const char* keys;
        bool monitoring;
        std::string first, second;
        const char* left;  // the one key left in stock afterwards
    } restocks[] = {
        {"3fcs", "K1\nK2\nK3", true, paid[0], paid[2], "K3"},
        // Stopped: served on a worker of its own.
        {"4fcs", "K4\nK5", false, paid[1], paid[3], "K3"},
    };
    for (const auto& r : restocks) {
        SCOPED_TRACE(r.identifier);
        if (!r.monitoring) {
            window.MonitoringButton()->click();
            app->Monitor().StopAndWait();
        }
        mail.drain();
        const std::size_t before = mails().size();
        boxes.Clear();
        addOnStockPage(r.identifier, "0.01", r.keys);
        ASSERT_TRUE(waitUntil([&] { return !boxes.Shown().empty(); }));
        EXPECT_EQ(boxes.Shown()[0].text, GBK("添加成功\r\n已为2笔待处理的付款发货"));
        ASSERT_TRUE(waitUntil([&] { return mails().size() == before + 2; }));
        const auto sent = mails();
        EXPECT_EQ(sent[before][3], r.first);
        EXPECT_EQ(sent[before + 1][3], r.second);
        EXPECT_FALSE(settled(r.first).empty());
        EXPECT_FALSE(settled(r.second).empty());
        ASSERT_EQ(window.ProductList().RowCount(), 1);
        EXPECT_EQ(window.ProductList().ReadCell(0, ProductColumn::Content), r.left);
    }
    const auto sent = mails();
    ASSERT_EQ(sent.size(), 5u);
    const char* keys[] = {"卡密D", "K1", "K2", "K4", "K5"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sent[i][5], keys[i]);
    EXPECT_EQ(openCount(), 0);
    EXPECT_EQ(rowOf(sold), -1);
}

TEST_F(UnservedRoad, EachActionWorksWhileMonitoringAndStoppedAndHoldsAfterARestart) {
    MainWindow& window = openShifted();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    addProduct("2fcs", "卡密C", "0.02");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    // In one scan; only the first has a mail tried, and the server refuses it.
    ASSERT_EQ(mail.command("refuse-next 1").rfind("OK", 0), 0u);
    const std::string refused = pay("0.01", "转账-1fcs|111");
    const std::string mistyped = pay("0.01", "转账-1fsc|222");
    const std::string wrongAmount = pay("0.01", "转账-2fcs|333");
    const std::string refunded = pay("0.01", "转账1fcs|444");
    ASSERT_TRUE(waitForReason(refused, "发送失败"));
    ASSERT_TRUE(waitForReason(mistyped, "无此商品"));
    ASSERT_TRUE(waitForReason(wrongAmount, "金额不符"));
    ASSERT_TRUE(waitForReason(refunded, "备注无法识别"));

    // While monitoring runs: tried now, without waiting for the next automatic try.
    act(refused, "按钮_重新发货");
    ASSERT_TRUE(waitUntil([&] { return !settled(refused).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    ASSERT_TRUE(waitUntil([&] {
        return !resultLine().isEmpty() && !resultLine().startsWith(QStringLiteral("正在"));
    }));

    // Stopped: the actions still run, on a worker of their own.
    window.MonitoringButton()->click();
    app->Monitor().StopAndWait();
    act(mistyped, "按钮_修改后发货");
    QDialog* dialog = window.UnservedView()->CorrectionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_修改识别符"))->text(),
              QStringLiteral("1fsc"));
    dialog->findChild<QLineEdit*>(QStringLiteral("编辑框_修改识别符"))
        ->setText(QStringLiteral("1fcs"));
    dialog->findChild<QPushButton*>(QStringLiteral("按钮_修改后确认发货"))->click();
    ASSERT_TRUE(waitUntil([&] { return !settled(mistyped).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return salesSettled(2); }));
    // The amount check still applies to a correction: 2fcs costs 0.02.
    act(wrongAmount, "按钮_修改后发货");
    window.UnservedView()
        ->CorrectionDialog()
        ->findChild<QPushButton*>(QStringLiteral("按钮_修改后确认发货"))
        ->click();
    ASSERT_TRUE(waitUntil([&] { return !window.Unserved().Waiting(wrongAmount); }));
    EXPECT_TRUE(settled(wrongAmount).empty());
    EXPECT_EQ(reason(wrongAmount), GBK("金额不符"));
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    act(refunded, "按钮_标记已处理");
    ASSERT_TRUE(waitUntil([&] { return !settled(refunded).empty(); }));
    EXPECT_EQ(openCount(), 1);

    mail.drain();
    const auto sent = mails();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][2], "111@qq.sandbox.test");
    EXPECT_EQ(sent[0][3], refused);
    EXPECT_EQ(sent[1][2], "222@qq.sandbox.test");
    EXPECT_EQ(sent[1][3], mistyped);
    EXPECT_EQ(window.ProductList().RowCount(), 1);
    const Text settledRefunded = settled(refunded);
    EXPECT_EQ(settledRefunded.rfind(GBK("标记已处理 "), 0), 0u);

    // After a restart: settled rows stay settled, out of the open view; nothing is mailed again.
    close();
    app.reset();
    openShifted();
    EXPECT_EQ(openCount(), 1);
    EXPECT_EQ(settled(refunded), settledRefunded);
    EXPECT_FALSE(settled(refused).empty());
    EXPECT_FALSE(settled(mistyped).empty());
    EXPECT_TRUE(settled(wrongAmount).empty());
    auto* view = app->Window().findChild<QTreeView*>(QStringLiteral("超级列表框_待处理"));
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->index(0, UnservedColumn::TradeNumber).data().toString(),
              QString::fromStdString(wrongAmount));
    clickStart();
    const int seen = fetches();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= seen + 2; }));
    app->Monitor().StopAndWait();
    mail.drain();
    EXPECT_EQ(mails().size(), 2u);
}

TEST_F(UnservedRoad, AMailThatMayHaveGoneOutIsConfirmedOrSentAgainWithTheSameKey) {
    openShifted();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    addProduct("1fcs", "卡密C", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    // The server takes each mail and goes away before it answers.
    std::vector<std::string> unsure;
    std::vector<std::string> heldKeys;
    Peer* sink = &mail;
    std::vector<std::unique_ptr<Peer>> sinks;
    for (const char* memo : {"转账-1fcs|111", "转账-1fcs|222"}) {
        ASSERT_EQ(sink->command("hold-next 1").rfind("OK", 0), 0u);
        unsure.push_back(pay("0.01", memo));
        ASSERT_TRUE(waitUntil([&] { return !sink->lines("HELD ").empty(); }));
        const std::string line = sink->buyerMails().back();
        heldKeys.push_back(line.substr(line.rfind(' ') + 1));
        sink->stop();
        ASSERT_TRUE(waitForReason(unsure.back(), "待确认"));
        sinks.push_back(sinkOnMailPort());
        sink = sinks.back().get();
    }
    EXPECT_EQ(heldKeys, (std::vector<std::string>{"卡密A", "卡密B"}));
    // Never tried again by itself, however long it waits.
    shift += 25 * 3600;
    const int seen = fetches();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= seen + 2; }));
    EXPECT_TRUE(sink->buyerMails().empty());

    act(unsure[0], "按钮_确认已送达");
    ASSERT_TRUE(waitUntil([&] { return !settled(unsure[0]).empty(); }));
    act(unsure[1], "按钮_重新发送");
    ASSERT_TRUE(waitUntil([&] { return !settled(unsure[1]).empty(); }));
    const auto resent = sink->buyerMails();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_NE(resent[0].find(" 222@qq.sandbox.test " + unsure[1] + " "), std::string::npos)
        << resent[0];
    EXPECT_EQ(resent[0].substr(resent[0].rfind(' ') + 1), "卡密B");
    // The third key is still in stock: no new key went to either buyer.
    MainWindow& window = app->Window();
    ASSERT_EQ(window.ProductList().RowCount(), 1);
    EXPECT_EQ(window.ProductList().ReadCell(0, ProductColumn::Content), utf8ToGbk("卡密C"));

    close();
    app.reset();
    openShifted();
    EXPECT_EQ(openCount(), 0);
    EXPECT_FALSE(settled(unsure[0]).empty());
    EXPECT_FALSE(settled(unsure[1]).empty());
    clickStart();
    const int again = fetches();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= again + 2; }));
    app->Monitor().StopAndWait();
    EXPECT_EQ(sink->buyerMails().size(), 1u);
}

}  // namespace
}  // namespace qelt::test
