// A command of the seller's shell while the window holds the data folder: the window serves
// it on its own thread, its lists change in view, and the answer goes back to the command.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "commands/command_inbox.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/window_commands.h"
#include "tests/shell/window_fixture.h"
#include "text/text.h"

namespace qelt::test {
namespace {

// Serves the window until the command sent on another thread has its outcome.
SentCommand sendWhileServing(const Text& data, const CommandRequest& request) {
    // The folder's lock, as the window's program holds it.
    const platform::DataFolderLock held = platform::DataFolderLock::TryAcquire(data);
    auto sent = std::async(std::launch::async, [&] {
        return SendToHolder(data, request, std::chrono::seconds(10), std::chrono::seconds(30));
    });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return sent.get();
}

TEST(WindowCommands, StockAddAndStatusWhileTheWindowHoldsTheFolder) {
    TempFolder temp;
    const Text data = temp.file("data");
    std::vector<QUrl> made;
    platform::MessageBoxRecorder boxes;
    Application app(Settings::Defaults(), data, std::make_unique<AddressBrowsers>(made));
    app.Window().show();

    const SentCommand added =
        sendWhileServing(data, {{"stock", "add", "1ycs", "1.00"}, "KEY-A\nKEY-B\nKEY-A\n"});
    ASSERT_EQ(added.outcome, SentCommand::Outcome::Answered) << added.reason;
    EXPECT_EQ(added.answer.exitCode, 0);
    EXPECT_EQ(added.answer.output, "添加成功：添加 2 个，跳过重复 1 个\n");
    RecordList& products = app.Window().ProductList();
    ASSERT_EQ(products.RowCount(), 2);
    EXPECT_EQ(products.ReadCell(1, ProductColumn::Content), "KEY-B");

    const SentCommand status = sendWhileServing(data, {{"status"}, {}});
    ASSERT_EQ(status.outcome, SentCommand::Outcome::Answered) << status.reason;
    EXPECT_NE(status.answer.output.find("监控：未运行（窗口"), std::string::npos)
        << status.answer.output;
    EXPECT_NE(status.answer.output.find("  1ycs\t2\n"), std::string::npos) << status.answer.output;
    EXPECT_NE(status.answer.output.find("状态：未监控"), std::string::npos) << status.answer.output;
    EXPECT_NE(status.answer.output.find("最后扫描："), std::string::npos) << status.answer.output;
    EXPECT_TRUE(boxes.Shown().empty());
}

// Answers the window's duplicate question only once a command's stock add has been taken from
// the inbox, as a seller who reads the box while a shell adds keys.
class SlowSeller final : public platform::MessagePresenter {
  public:
    SlowSeller(Text data, CommandRequest request)
        : data_(std::move(data)),
          request_(std::move(request)),
          previous_(platform::setMessagePresenter(this)) {}
    ~SlowSeller() override { platform::setMessagePresenter(previous_); }
    int Present(const platform::ShownMessage& message) override {
        if ((message.style & 0x0F) != platform::kMessageYesNo || sent.valid())
            return platform::kMessageOk;
        held_ = platform::DataFolderLock::TryAcquire(data_);
        sent = std::async(std::launch::async, [this] {
            return SendToHolder(data_, request_, std::chrono::seconds(10),
                                std::chrono::seconds(30));
        });
        // Until the window has taken it: its request renamed, or already answered.
        auto taken = [this] {
            if (sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                return true;
            for (const std::string& name : platform::folderEntries(data_ + "/inbox"))
                if (name.find(".taken") != std::string::npos) return true;
            return false;
        };
        while (!taken())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return platform::kMessageYes;
    }
    std::future<SentCommand> sent;

  private:
    Text data_;
    CommandRequest request_;
    platform::MessagePresenter* previous_;
    std::optional<platform::DataFolderLock> held_;
};

// A shell's stock add while the window's own add asks about duplicates waits for that add: the
// key both bring is added once.
TEST(WindowCommands, StockAddWaitsForTheWindowsAddUnderWay) {
    TempFolder temp;
    const Text data = temp.file("data");
    std::vector<QUrl> made;
    Application app(Settings::Defaults(), data, std::make_unique<AddressBrowsers>(made));
    app.Window().show();
    {
        platform::MessageBoxRecorder boxes;
        ASSERT_EQ(sendWhileServing(data, {{"stock", "add", "1ycs", "1.00"}, "KEY-A\n"}).outcome,
                  SentCommand::Outcome::Answered);
    }
    SlowSeller seller(data, {{"stock", "add", "1ycs", "1.00"}, "KEY-B\n"});
    MainWindow& window = app.Window();
    window.findChild<QLineEdit*>(QStringLiteral("编辑框6"))->setText(QStringLiteral("1ycs"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("1.00"));
    window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框3"))
        ->setPlainText(QStringLiteral("KEY-A\nKEY-B"));
    window.findChild<QPushButton*>(QStringLiteral("按钮_添加"))->click();
    ASSERT_TRUE(seller.sent.valid());
    while (seller.sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const SentCommand added = seller.sent.get();
    ASSERT_EQ(added.outcome, SentCommand::Outcome::Answered) << added.reason;
    EXPECT_EQ(added.answer.output, "添加成功：添加 0 个，跳过重复 1 个\n");
    RecordList& products = window.ProductList();
    ASSERT_EQ(products.RowCount(), 2);
    EXPECT_EQ(products.ReadCell(1, ProductColumn::Content), "KEY-B");
}

// One open 待处理 row waiting for stock of the product at 0.01.
std::string waitingRow(const std::string& trade, const std::string& identifier) {
    return platform::utf8ToGbk(trade + "----2026-12-20 10:00:00----转账-" + identifier +
                               "|111----0.01----" + identifier +
                               "----111----库存不足----x----0"
                               "--------\r\n");
}

using WindowCommandsAdd = WindowTest;

// A shell's add and the window's own, each waiting for the restock it asked: each message takes
// its own answer, the shell's in its output, the window's in its box, whichever was asked first.
TEST_F(WindowCommandsAdd, EachAddIsToldTheAnswerOfItsOwnRestock) {
    writeData(ListKind::Unserved, waitingRow("T1", "1fcs") + waitingRow("T2", "2fcs"));
    MainWindow& shown = open();
    // No worker here: the test takes the restocks from the desk and answers them.
    const Text data = temp.path();
    const platform::DataFolderLock held = platform::DataFolderLock::TryAcquire(data);
    WindowCommands commands(shown, data, [] { return false; });
    auto sent = std::async(std::launch::async, [&] {
        return SendToHolder(data, {{"stock", "add", "2fcs", "0.01"}, "C1\n"},
                            std::chrono::seconds(10), std::chrono::seconds(30));
    });
    std::deque<UnservedDesk::Work> asked;
    while (asked.empty()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        asked = shown.Desk().Take();
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].identifier, "2fcs");

    find<QLineEdit>(QStringLiteral("编辑框6"))->setText(QStringLiteral("1fcs"));
    find<QLineEdit>(QStringLiteral("编辑框2"))->setText(QStringLiteral("0.01"));
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("W1"));
    click(QStringLiteral("按钮_添加"));
    asked = shown.Desk().Take();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].identifier, "1fcs");

    auto restockAnswer = [&](const char* message) {
        const UnservedAnswer answer{UnservedAction::RetryNow,     {}, true,
                                    platform::utf8ToGbk(message), 1,  true};
        std::thread([&] { shown.Desk().Answer(answer); }).join();
    };
    restockAnswer("已为1笔待处理的付款发货（2fcs）");
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const SentCommand added = sent.get();
    ASSERT_EQ(added.outcome, SentCommand::Outcome::Answered) << added.reason;
    EXPECT_EQ(added.answer.output, "添加成功\n已为1笔待处理的付款发货（2fcs）\n");
    EXPECT_TRUE(shownTexts().empty());

    restockAnswer("已为1笔待处理的付款发货（1fcs）");
    settle();
    EXPECT_EQ(shownTexts(),
              std::vector<std::string>{GBK("添加成功\r\n已为1笔待处理的付款发货（1fcs）")});
}

TEST(WindowCommands, APendingActionIsServedThroughTheWindowsOwnList) {
    TempFolder temp;
    const Text data = temp.file("data");
    std::filesystem::create_directories(data);
    // One open row: trade, time, memo, amount, identifier, QQ, reason, detail, tries, next try,
    // settled.
    writeFile(
        RecordFilePath(data, UnservedRecordFileName()),
        platform::utf8ToGbk("T1----2026-12-20 10:00:00----转账-9zz|111----0.01----9zz----111----"
                            "无此商品----x----0--------\r\n"));
    std::vector<QUrl> made;
    platform::MessageBoxRecorder boxes;
    Application app(Settings::Defaults(), data, std::make_unique<AddressBrowsers>(made));
    app.Window().show();
    ASSERT_EQ(app.Window().UnservedList().RowCount(), 1);

    // Monitoring is stopped: the window's switch starts a worker of its own for it, as for the
    // list's button.
    const SentCommand handled = sendWhileServing(data, {{"pending", "handled", "T1"}, {}});
    ASSERT_EQ(handled.outcome, SentCommand::Outcome::Answered) << handled.reason;
    EXPECT_EQ(handled.answer.exitCode, 0) << handled.answer.output;
    EXPECT_EQ(app.Window()
                  .UnservedList()
                  .ReadCell(0, UnservedColumn::Settled)
                  .rfind(GBK("标记已处理"), 0),
              0u);
    EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
}  // namespace qelt::test
