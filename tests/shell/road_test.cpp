// The whole road: a payment on the sandbox's record page becomes a mailed card key, a sold row
// and a removed stock row, while the seller starts, stops and closes as a person would.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <future>

#include "commands/command_inbox.h"
#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "shell/monitor_switch.h"
#include "tests/shell/road_fixture.h"
#include "text/extract.h"

namespace qelt::test {
namespace {

using platform::utf8ToGbk;

Text gbk(const std::string& utf8) {
    return utf8ToGbk(utf8);
}

TEST_F(RoadTest, NewPaymentsAreDeliveredAndThoseThatDoNotMatchLeaveNoRow) {
    const std::string listed = pay("0.01", "转账-1fcs|900");
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    addProduct("2fcs", "卡密C", "0.010");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));  // the baseline and the first scan

    const std::string first = pay("0.01", "转账-1fcs|111");
    pay("0.01", "转账-2fcs|222");  // the price is 0.010: no delivery
    pay("0.01", "转账-9zzz|333");  // no such product
    pay("0.01", "转账1fcs|444");   // no "-" in the memo
    const std::string last = pay("0.01", "转账-1fcs|555");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(2); }));

    // The page lists the newest payment first, and stock goes out from the top.
    const auto sent = mails();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][1], "seller@sandbox.test");
    EXPECT_EQ(sent[0][2], "555@qq.sandbox.test");
    EXPECT_EQ(sent[0][3], last);
    EXPECT_EQ(sent[1][2], "111@qq.sandbox.test");
    EXPECT_EQ(sent[1][3], first);

    RecordList& monitor = window.MonitorList();
    ASSERT_EQ(monitor.RowCount(), 2);
    EXPECT_EQ(monitor.ReadCell(0, MonitorColumn::TradeNumber), last);
    EXPECT_EQ(monitor.ReadCell(0, MonitorColumn::Status), GBK("发送成功"));
    EXPECT_EQ(monitor.ReadCell(1, MonitorColumn::TradeNumber), first);
    EXPECT_EQ(window.SoldList().ReadCell(0, SoldColumn::Content), gbk("卡密A"));
    EXPECT_EQ(window.SoldList().ReadCell(0, SoldColumn::Recipient), "555@qq.sandbox.test");
    EXPECT_EQ(window.SoldList().ReadCell(1, SoldColumn::Content), gbk("卡密B"));
    ASSERT_EQ(window.ProductList().RowCount(), 1);

    // Saved at once, before any close.
    window.Store().WaitForWrites();
    EXPECT_EQ(recordFile(ProductRecordFileName()), gbk("2fcs----卡密C----0.010\r\n"));
    EXPECT_NE(recordFile(SoldRecordFileName()).find(last), std::string::npos);
    EXPECT_NE(recordFile(MonitorRecordFileName()).find(first), std::string::npos);
    EXPECT_EQ(recordFile(MonitorRecordFileName()).find(listed), std::string::npos);
}

TEST_F(RoadTest, HistoryDeliversTheListedPaymentsOnce) {
    const std::string listed = pay("0.01", "转账-1fcs|900");
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    window.HistoryCheckBox()->setChecked(true);
    clickStart();
    // The total, one pass, the baseline, the first scan.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 4; }));
    app->Monitor().StopAndWait();
    mail.drain();
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails()[0][3], listed);
    EXPECT_EQ(window.ProductList().RowCount(), 1);
}

// The record server fails the first fetch after 开始监控: that fetch is no baseline, so the
// payment listed before the start is not delivered by the scan after it.
TEST_F(RoadTest, AFailedFirstFetchIsNoBaseline) {
    const std::string listed = pay("0.01", "转账-1fcs|900");
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    ASSERT_EQ(web.command("fail-next 1").rfind("OK", 0), 0u);
    clickStart();
    // The failed fetch, the baseline one wait later, the first scan.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 3; }));
    const std::string paid = pay("0.01", "转账-1fcs|111");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    app->Monitor().StopAndWait();
    mail.drain();
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails()[0][3], paid);
    EXPECT_EQ(window.MonitorList().FindRow(MonitorColumn::TradeNumber, listed), -1);
    EXPECT_EQ(window.ProductList().RowCount(), 1);
}

// A payment mailed in an earlier run, the monitor list cleared by the seller, a start with the
// history option: the payment is listed again and gets no second key.
TEST_F(RoadTest, AClearedMonitorListAndAHistoryStartAfterARestartMailNothingAgain) {
    open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    const std::string trade = pay("0.01", "转账-1fcs|111");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    close();
    app.reset();

    MainWindow& window = open();
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    window.findChild<QAbstractButton*>(QStringLiteral("按钮_超级列表框1全清除275"))->click();
    ASSERT_EQ(window.MonitorList().RowCount(), 0);
    window.HistoryCheckBox()->setChecked(true);
    clickStart();
    // The total, one pass, the baseline, the first scan.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 4; }));
    app->Monitor().StopAndWait();
    mail.drain();
    EXPECT_EQ(mails().size(), 1u);
    ASSERT_EQ(window.ProductList().RowCount(), 1);
    EXPECT_EQ(window.ProductList().ReadCell(0, ProductColumn::Content), gbk("卡密B"));
    // The payment's row is back, showing the mail it had.
    const int row = window.MonitorList().FindRow(MonitorColumn::TradeNumber, trade);
    ASSERT_GE(row, 0);
    EXPECT_EQ(window.MonitorList().ReadCell(row, MonitorColumn::Status), GBK("发送成功"));
}

TEST_F(RoadTest, TheModeSwitchReadsPaymentMemosAndARefusedMailKeepsTheStock) {
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    window.findChild<QAbstractButton*>(QStringLiteral("图片框_识别部分错误"))->click();
    EXPECT_EQ(window.ModeText(), GBK("付款-"));
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));

    const std::string delivered = pay("0.01", "某人-付款-1fcs|135792468");
    ASSERT_EQ(mail.command("refuse-next 1").rfind("OK", 0), 0u);
    const std::string refused = pay("0.01", "某人-付款-1fcs|246");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1) && window.MonitorList().RowCount() == 2; }));

    RecordList& monitor = window.MonitorList();
    EXPECT_EQ(monitor.ReadCell(0, MonitorColumn::TradeNumber), refused);
    EXPECT_EQ(monitor.ReadCell(0, MonitorColumn::Status), GBK("发送失败"));
    EXPECT_EQ(monitor.ReadCell(1, MonitorColumn::TradeNumber), delivered);
    EXPECT_EQ(monitor.ReadCell(1, MonitorColumn::Status), GBK("发送成功"));
    // The refused mail took nothing out of stock, but its key waits for its buyer's retry:
    // the other buyer got the next one.
    EXPECT_EQ(window.SoldList().ReadCell(0, SoldColumn::Content), gbk("卡密B"));
    ASSERT_EQ(window.ProductList().RowCount(), 1);
    EXPECT_EQ(window.ProductList().ReadCell(0, ProductColumn::Content), gbk("卡密A"));
}

// `qelt status` while the window holds the folder tells whether its monitoring runs.
TEST_F(RoadTest, StatusTellsWhetherTheWindowMonitors) {
    MainWindow& window = open();
    const Text data = temp.path() + "/data";
    const platform::DataFolderLock held = platform::DataFolderLock::TryAcquire(data);
    const auto status = [&] {
        auto sent = std::async(std::launch::async, [&] {
            // Bounded so that three of them end well within the test's time.
            return SendToHolder(data, {{"status"}, {}}, std::chrono::seconds(5),
                                std::chrono::seconds(10));
        });
        waitUntil(
            [&] {
                return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            std::chrono::seconds(20));
        const SentCommand answered = sent.get();
        EXPECT_EQ(answered.outcome, SentCommand::Outcome::Answered) << answered.reason;
        return answered.answer.output;
    };
    EXPECT_NE(status().find("监控：未运行（窗口"), std::string::npos);
    clickStart();
    const std::string running = status();
    EXPECT_NE(running.find("监控：运行中（窗口"), std::string::npos) << running;
    window.MonitoringButton()->click();
    const std::string stopped = status();
    EXPECT_NE(stopped.find("监控：未运行（窗口"), std::string::npos) << stopped;
}

TEST_F(RoadTest, StartStopStartDeliversNothingTwice) {
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    clickStart();
    window.MonitoringButton()->click();
    clickStart();
    EXPECT_TRUE(window.StartButton()->isHidden());
    EXPECT_FALSE(window.MonitoringButton()->isHidden());
    // The first worker fetches once at most; the second takes its baseline and scans.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 3; }));
    pay("0.01", "转账-1fcs|111");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; }));
    const int seen = fetches();
    ASSERT_TRUE(waitUntil([&] { return fetches() > seen; }));
    app->Monitor().StopAndWait();
    EXPECT_EQ(mails().size(), 1u);
    EXPECT_EQ(window.SoldList().RowCount(), 1);
}

TEST_F(RoadTest, AStopDuringTheWaitEndsTheWorkerWithoutAnotherFetch) {
    MainWindow& window = open();
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    window.MonitoringButton()->click();
    EXPECT_EQ(window.StartButton()->text(), QStringLiteral("开始监控"));
    EXPECT_FALSE(window.StartButton()->isHidden());
    app->Monitor().StopAndWait();
    EXPECT_EQ(fetches(), 2);
}

TEST_F(RoadTest, ClosingDuringADeliverySavesItWhole) {
    open();
    addProduct("1fcs", "卡密A", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    const std::string trade = pay("0.01", "转账-1fcs|111");
    // Close as soon as the scan has the payment: the delivery is under way or about to be.
    ASSERT_TRUE(waitUntil([&] { return !web.lines("FETCH 1 ").empty(); }));
    close();
    app.reset();

    mail.drain();
    const bool mailed = !mails().empty();
    const Text sold = recordFile(SoldRecordFileName());
    const Text stock = recordFile(ProductRecordFileName());
    EXPECT_EQ(sold.find(trade) != std::string::npos, mailed);
    EXPECT_EQ(stock.find(gbk("卡密A")) != std::string::npos, !mailed);
}

TEST_F(RoadTest, TheTestButtonTellsAGoodAndABadLogin) {
    MainWindow& window = open();
    window.MailTestButton()->click();
    // The check has read the boxes: this change is for the next one.
    window.MailPasswordBox()->setText(QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return boxes.Shown().size() == 1; }));
    window.MailTestButton()->click();
    ASSERT_TRUE(waitUntil([&] { return boxes.Shown().size() == 2; }));
    EXPECT_EQ(boxes.Shown()[0].text, GBK("登陆成功"));
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMessageInformation);
    // The seed's text first, then why, with the server's own words and the usual cause.
    const Text refused = boxes.Shown()[1].text;
    EXPECT_EQ(refused.rfind(GBK("登陆失败\r\n原因：服务器拒绝了邮箱账号或密码：535 "), 0), 0u)
        << platform::gbkToUtf8(refused);
    EXPECT_NE(refused.find(GBK("授权码")), Text::npos);
    EXPECT_EQ(boxes.Shown()[1].style, platform::kMessageError);
}

TEST_F(RoadTest, AFailedMailLoginIsToldAndMonitoringStartsAnyway) {
    MainWindow& window = open();
    window.MailPasswordBox()->setText(QStringLiteral("wrong"));
    clickStart();
    // The login's failure, then, once monitoring runs, that the stock is empty.
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[1].text.rfind(GBK("商品列表中没有卡密：监控已开始"), 0), 0u);
    EXPECT_EQ(boxes.Shown()[1].style, platform::kMessageInformation);
    EXPECT_EQ(boxes.Shown()[0].text.rfind(GBK("|~提示:邮箱无法登陆，请正确设置发货邮箱~|"
                                              "\r\n原因：服务器拒绝了邮箱账号或密码：535 "),
                                          0),
              0u)
        << platform::gbkToUtf8(boxes.Shown()[0].text);
    EXPECT_EQ(boxes.Shown()[0].style, platform::kMessageError);
    EXPECT_TRUE(window.SignInBrowser()->isHidden());
    EXPECT_TRUE(window.StartButton()->isHidden());
    EXPECT_EQ(window.StartButton()->text(), QStringLiteral("停止监控"));
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    // The scans read the page, and the shop still is not open: its mailbox refused the login.
    const HealthReport health = window.Health().Now();
    EXPECT_EQ(health.state, ShopState::MailFailing);
    EXPECT_NE(findText(health.detail, GBK("535")), -1) << platform::gbkToUtf8(health.detail);
    window.MonitoringButton()->click();
    EXPECT_FALSE(window.StartButton()->isHidden());
    EXPECT_TRUE(window.SignInBrowser()->isHidden());  // for the rest of the run
}

}  // namespace
}  // namespace qelt::test
