// The record files: loaded when the window has been created, written at every change and
// when it closes; a file that cannot be written is reported once.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <thread>

#include "delivery/deliver_record.h"

#include "delivery/pending_sales.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/qt/message_box.h"
#include "records/record_columns.h"
#include "shell/page_selection.h"
#include "shell/window_host.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// The path (GBK) as the file system names it.
fs::path native(const std::string& gbkPath) {
    return fs::path(platform::gbkToUtf8(gbkPath));
}
// A folder in the file's place makes every write of that file fail, also for root.
void blockFile(const std::string& path) {
    fs::remove(native(path));
    ASSERT_TRUE(fs::create_directory(native(path)));
}
void unblockFile(const std::string& path) {
    ASSERT_TRUE(fs::remove(native(path)));
}

using RecordFiles = WindowTest;

TEST_F(RecordFiles, LoadIntoTheThreeListsNumberedByPosition) {
    writeData(ListKind::Monitor,
              "T1----2015----" + GBK("转账-1fcs|1") + "----0.01----" + GBK("发送成功") + "\r\n");
    writeData(ListKind::Products,
              "1fcs----" + GBK("一号卡密-内容为XXXXX") + "----\r\nb----k2----1\r\nc----k3----2");
    writeData(ListKind::Sold,
              "1fcs----k----T1----1@qq.com----0.01----" + GBK("成功 2015年2月23日9时5分") + "\r\n");
    open();
    ASSERT_EQ(window->MonitorList().RowCount(), 1);
    EXPECT_EQ(window->MonitorList().ReadCell(0, MonitorColumn::Number), "1");
    EXPECT_EQ(window->MonitorList().ReadCell(0, MonitorColumn::Status), GBK("发送成功"));
    const RecordList& products = window->ProductList();
    ASSERT_EQ(products.RowCount(), 3);
    EXPECT_EQ(products.ReadCell(0, ProductColumn::Content), GBK("一号卡密-内容为XXXXX"));
    EXPECT_EQ(products.ReadCell(0, ProductColumn::Price), "");
    // The last line has no CR LF and is loaded all the same.
    EXPECT_EQ(products.ReadCell(2, ProductColumn::Number), "3");
    EXPECT_EQ(products.ReadCell(2, ProductColumn::Price), "2");
    ASSERT_EQ(window->SoldList().RowCount(), 1);
    EXPECT_EQ(window->SoldList().ReadCell(0, SoldColumn::Status), GBK("成功 2015年2月23日9时5分"));
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(RecordFiles, AreWrittenWhenTheWindowClosesWithoutAQuestion) {
    open();
    window->MonitorList().WriteCell(window->MonitorList().AddRow(), MonitorColumn::TradeNumber,
                                    "T9");
    RecordList& sold = window->SoldList();
    const int row = sold.AddRow();
    sold.WriteCell(row, SoldColumn::Identifier, "1fcs");
    sold.WriteCell(row, SoldColumn::Status, GBK("成功 2015年2月23日9时5分"));
    closeWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(readData(ListKind::Monitor), "T9----------------\r\n");
    EXPECT_EQ(readData(ListKind::Products), "");
    EXPECT_TRUE(fs::exists(native(filePath(ListKind::Products))));
    EXPECT_EQ(readData(ListKind::Sold),
              "1fcs--------------------" + GBK("成功 2015年2月23日9时5分") + "\r\n");
}

TEST_F(RecordFiles, TheShutdownStepsRunOnceBeforeTheListsAreWrittenWithTheControlsDisabled) {
    open();
    int runs = 0;
    window->AddShutdownStep(window.get(), [&] {
        ++runs;
        EXPECT_TRUE(window->IsClosing());
        for (QWidget* control : {static_cast<QWidget*>(window->StartButton()),
                                 static_cast<QWidget*>(window->MonitoringButton()),
                                 static_cast<QWidget*>(window->MailTestButton())})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        // The seller closes again while the first close waits.
        window->close();
        // As a delivery finishing during shut-down does.
        RecordList& products = window->ProductList();
        products.WriteCell(products.AddRow(), ProductColumn::Identifier, "late");
    });
    {
        // A step whose owner has gone is left out.
        QObject gone;
        window->AddShutdownStep(&gone, [&] { ++runs; });
    }
    closeWindow();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(readData(ListKind::Products), "late--------\r\n");
}

TEST_F(RecordFiles, AMissingDataFolderGivesEmptyListsAndNoMessage) {
    const std::string missing = temp.path() + "/not-there";
    open(missing);
    EXPECT_EQ(window->MonitorList().RowCount(), 0);
    EXPECT_EQ(window->ProductList().RowCount(), 0);
    EXPECT_EQ(window->SoldList().RowCount(), 0);
    EXPECT_EQ(window->Separator(), "|");
    closeWindow();
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(RecordFiles, AFailedWriteIsReportedOnceNamingTheFile) {
    open();
    blockFile(filePath(ListKind::Products));
    click(QStringLiteral("按钮_添加"));
    // Other keys: the same ones again would be asked about first.
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("a\nb\nc\nd\ne"));
    click(QStringLiteral("按钮_添加"));
    const std::string failure = GBK("无法保存文件：") + filePath(ListKind::Products);
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{failure, GBK("添加成功"), GBK("添加成功")}));
    EXPECT_EQ(shownStyles()[0], platform::kMessageError);
    // The rows stay in the list.
    EXPECT_EQ(window->ProductList().RowCount(), 10);

    // Once a write succeeds again, a new failure is reported again.
    unblockFile(filePath(ListKind::Products));
    boxes.Clear();
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    click(QStringLiteral("按钮_清空"));
    EXPECT_EQ(shownStyles(),
              std::vector<int>{platform::kMessageQuestion | platform::kMessageDefaultNo});
    boxes.Clear();
    EXPECT_EQ(readData(ListKind::Products), "");
    blockFile(filePath(ListKind::Products));
    click(QStringLiteral("按钮_添加"));
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{failure, GBK("添加成功")}));

    // Already reported: closing does not report it a second time.
    boxes.Clear();
    closeWindow();
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(RecordFiles, FailuresAtCloseComeInOneBoxInTheOrderOfWriting) {
    open();
    for (ListKind kind : {ListKind::Sold, ListKind::Monitor, ListKind::Products})
        blockFile(filePath(kind));
    closeWindow();
    EXPECT_EQ(shownTexts(), std::vector<std::string>{
                                GBK("无法保存文件：") + filePath(ListKind::Monitor) + "\r\n" +
                                filePath(ListKind::Products) + "\r\n" + filePath(ListKind::Sold)});
    EXPECT_EQ(shownStyles(), std::vector<int>{platform::kMessageError});
}

TEST_F(RecordFiles, AreWrittenInTheOrderADeliveryAsksFor) {
    open();
    for (ListKind kind : {ListKind::Monitor, ListKind::Products, ListKind::Sold})
        blockFile(filePath(kind));
    window->SaveLists({ListKind::Products, ListKind::Sold, ListKind::Monitor});
    EXPECT_EQ(shownTexts(), std::vector<std::string>{
                                GBK("无法保存文件：") + filePath(ListKind::Products) + "\r\n" +
                                filePath(ListKind::Sold) + "\r\n" + filePath(ListKind::Monitor)});
}

// A box as QMessageBox::exec shows one: the window's events go on being served until it is
// closed, here once the delivery has returned, or after 20 seconds.
class BoxUntilDelivered final : public platform::MessagePresenter {
  public:
    explicit BoxUntilDelivered(const std::atomic<bool>& delivered)
        : delivered_(delivered), previous_(platform::setMessagePresenter(this)) {}
    ~BoxUntilDelivered() override { platform::setMessagePresenter(previous_); }
    int Present(const platform::ShownMessage& message) override {
        shown.push_back(message.text);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        QEventLoop events;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (delivered_ || std::chrono::steady_clock::now() > deadline) events.quit();
        });
        check.start(5);
        events.exec();
        deliveredWhileShown.push_back(delivered_.load());
        return platform::kMessageOk;
    }
    std::vector<std::string> shown;
    std::vector<bool> deliveredWhileShown;

  private:
    const std::atomic<bool>& delivered_;
    platform::MessagePresenter* previous_;
};

class AcceptingMail final : public MailSender {
  public:
    MailResult Send(const Text&, const Text&, const Text&, const Text&) override { return {}; }
};

// The program runs unattended: a box telling of a failed write must not hold the worker until
// someone clicks it.
TEST_F(RecordFiles, ADeliveryWhoseWriteFailsReturnsWhileTheBoxIsUp) {
    writeData(ListKind::Products, "1fcs----key----0.01\r\n");
    open();
    blockFile(filePath(ListKind::Sold));
    const PaymentRecord record{"T1", "2026.12.20 10:00", "a-1fcs|111", "0.01"};
    RecordList& monitor = window->MonitorList();
    const int row = monitor.AddRow();
    monitor.WriteCell(row, MonitorColumn::TradeNumber, record.tradeNumber);

    std::atomic<bool> delivered{false};
    BoxUntilDelivered box(delivered);
    WindowHost host(*window);
    AcceptingMail mail;
    DeliveryContext context{host, mail, "@qq.com"};
    std::thread worker([&] {
        DeliverRecord(record, monitor.IdOf(row), context);
        delivered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered && !box.shown.empty(); }, 30000));
    worker.join();
    ASSERT_EQ(box.shown,
              std::vector<std::string>{GBK("无法保存文件：") + filePath(ListKind::Sold)});
    EXPECT_EQ(box.deliveredWhileShown, std::vector<bool>{true});
    EXPECT_EQ(monitor.ReadCell(row, MonitorColumn::Status), GBK("发送成功"));
    // The other files were written all the same.
    window->Store().WaitForWrites();
    EXPECT_EQ(readData(ListKind::Products), "");
}

// A crash during a delivery, after its mail may have gone out: the files still show the key in
// stock, the journal holds the sale, and a write of the next entry was cut short.
TEST_F(RecordFiles, AnInterruptedDeliveryIsSettledAtStartAndItsJournalEmptied) {
    const Text trade = "2015022321001004100000000001";
    const Text sending = SaleBeingSentMark() + GBK("2026年12月20日10时0分0秒");
    writeData(ListKind::Monitor, trade + "----2026.12.20 10:00----a-1fcs|111----0.01----\r\n");
    writeData(ListKind::Products, "1fcs----key-a----0.01\r\n2fcs----key-b----0.02\r\n");
    const JournalFile journal = RecordStore(temp.path(), {}).Journal();
    ASSERT_TRUE(journal.Append(
        SaleStartEntry({trade, "1fcs", "key-a", "0.01", "111@qq.com", "0.01", sending, 1})));
    ASSERT_TRUE(
        platform::appendToFile(journal.Path(), FormatJournalEntry({"sent", trade}).substr(0, 9)));

    // The sold file cannot be read (a folder in its place), so it is not written either: the
    // journal stays for the next start, without the cut entry. The program's start tells the
    // seller of the file (data_folder_test); the window saves nothing over it.
    blockFile(filePath(ListKind::Sold));
    open();
    EXPECT_EQ(window->ProductList().RowCount(), 1);
    EXPECT_EQ(window->MonitorList().ReadCell(0, MonitorColumn::Status), GBK("发送中"));
    EXPECT_EQ(window->Store().UnreadableFiles(), std::vector<Text>{filePath(ListKind::Sold)});
    EXPECT_TRUE(shownTexts().empty());
    EXPECT_EQ(bytesToText(readFile(journal.Path())),
              FormatJournalEntry(SaleStartEntry(
                  {trade, "1fcs", "key-a", "0.01", "111@qq.com", "0.01", sending, 1})));
    window.reset();
    unblockFile(filePath(ListKind::Sold));

    // The files were partly written by then (the stock without the key); a start settles
    // the rest and the journal is spent.
    boxes.Clear();
    open();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(readData(ListKind::Products), "2fcs----key-b----0.02\r\n");
    EXPECT_EQ(readData(ListKind::Sold),
              "1fcs----key-a----" + trade + "----111@qq.com----0.01----" + sending + "\r\n");
    EXPECT_EQ(readData(ListKind::Monitor),
              trade + "----2026.12.20 10:00----a-1fcs|111----0.01----" + GBK("发送中") + "\r\n");
    EXPECT_EQ(bytesToText(readFile(journal.Path())), "");
}

// A ledger of mailed trades that cannot be read is no empty one: the seller hears of it at
// start, and the payments it might hold are not delivered.
TEST_F(RecordFiles, ALedgerThatCannotBeReadIsToldAtStart) {
    const Text path = RecordStore(temp.path(), {}).Ledger().Path();
    ASSERT_TRUE(platform::replaceFile(path, "damaged" + FormatJournalEntry({"T1", "sent"})));
    open();
    EXPECT_FALSE(window->Store().Ledger().Readable());
    EXPECT_EQ(shownTexts(), std::vector<std::string>{
                                GBK("无法读取已发货交易号记录：") + path +
                                GBK("\r\n为免同一笔付款重复发货，在它能读取之前不会发货。")});
    EXPECT_EQ(shownStyles()[0], platform::kMessageError);
    // Nothing is written over it.
    closeWindow();
    EXPECT_EQ(bytesToText(readFile(path)), "damaged" + FormatJournalEntry({"T1", "sent"}));
}

}  // namespace
}  // namespace qelt::test
