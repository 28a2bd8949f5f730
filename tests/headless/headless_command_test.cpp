// The seller's commands against a real data folder with no program holding it, against one
// held by a program that takes no commands, and the inbox's file forms.
#include <sys/stat.h>
#include <unistd.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "commands/command_inbox.h"
#include "commands/command_words.h"
#include "commands/folder_commands.h"
#include "commands/service_log.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "records/record_store.h"
#include "session/step_loop.h"
#include "tests/headless/headless_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/file_helpers.h"
#include "tests/support/unreadable_file.h"

namespace qelt::test {
namespace {

class HeadlessCommand : public testing::Test {
  protected:
    HeadlessCommand() : data(temp.path() + "/data") { std::filesystem::create_directories(data); }

    // A sold list of rows (key, status), UTF-8.
    void writeSold(const std::vector<std::pair<std::string, std::string>>& rows) {
        RecordList sold(kSoldListColumns);
        for (const auto& [key, status] : rows) {
            const int row = sold.AddRow();
            sold.WriteCell(row, SoldColumn::Identifier, "1ycs");
            sold.WriteCell(row, SoldColumn::Content, platform::utf8ToGbk(key));
            sold.WriteCell(row, SoldColumn::TradeNumber, "2026122000" + std::to_string(row));
            sold.WriteCell(row, SoldColumn::Recipient, "1@qq.com");
            sold.WriteCell(row, SoldColumn::Amount, "1.00");
            sold.WriteCell(row, SoldColumn::Status, platform::utf8ToGbk(status));
        }
        ASSERT_TRUE(SaveRecordFile(sold, RecordFilePath(data, SoldRecordFileName())));
    }
    std::vector<std::string> stockKeys() {
        const FolderLists lists = ReadLists(data);
        std::vector<std::string> keys;
        for (int row = 0; row < lists.products.RowCount(); ++row) {
            keys.push_back(
                platform::gbkToUtf8(lists.products.ReadCell(row, ProductColumn::Identifier)) + " " +
                platform::gbkToUtf8(lists.products.ReadCell(row, ProductColumn::Content)) + " " +
                platform::gbkToUtf8(lists.products.ReadCell(row, ProductColumn::Price)));
        }
        return keys;
    }
    CommandRun command(const std::vector<std::string>& words, const std::string& input = {},
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return RunHeadlessCommand(data, words, input, limit);
    }

    TempFolder temp;
    std::string data;
};

// Keys from standard input and from files, with the duplicate check against the stock, the
// sold list and the batch itself; a CSV file brings its own identifiers and prices.
TEST_F(HeadlessCommand, StockAddChecksDuplicatesLikeTheWindow) {
    writeSold({{"SOLD-1", "成功 2026年12月20日10时"}});
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "A\nB\n").status, 0);

    put(temp.file("keys.txt"), "A\r\nC\r\n\r\nC\r\nSOLD-1\r\nD\r\n");
    const CommandRun skipped = command({"stock", "add", "1ycs", "1.00", temp.file("keys.txt")});
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(skipped.out, "导入完成（文件编码 UTF-8）：添加 2 个，跳过重复 3 个\n");

    const CommandRun kept =
        command({"stock", "add", "--keep-duplicates", "2abc", "2.00"}, "A\nE\n");
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.out, "添加成功：添加 2 个，其中重复 1 个\n");

    put(temp.file("keys.csv"), "identifier,key,price\n3xyz,\"F,1\",3.00\n3xyz,B,3.00\n");
    const CommandRun csv = command({"stock", "add", "-", "-", temp.file("keys.csv")});
    ASSERT_EQ(csv.status, 0) << csv.err;

    EXPECT_EQ(stockKeys(),
              (std::vector<std::string>{"1ycs A 1.00", "1ycs B 1.00", "1ycs C 1.00", "1ycs D 1.00",
                                        "2abc A 2.00", "2abc E 2.00", "3xyz F,1 3.00"}));
    QELT_EXPECT_MODE(platform::gbkToUtf8(RecordFilePath(data, ProductRecordFileName())), 0600u);

    const CommandRun missing = command({"stock", "add", "1ycs", "1.00", temp.file("nothing.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("无法读取文件"), std::string::npos) << missing.err;
}

// A key with a zero byte was once stored as it was ("添加 2 个"), and the next start read the
// stock only up to it and saved the shortened list over the file.
TEST_F(HeadlessCommand, KeysTheListCannotHoldAreRefusedWithTheirRow) {
    ASSERT_EQ(command({"stock", "add", "n1", "0.01"}, "K0\n").status, 0);
    const std::string products = platform::gbkToUtf8(RecordFilePath(data, ProductRecordFileName()));
    const std::string before = contentOf(products);
    put(temp.file("keys.txt"), std::string("K1\nK-NUL-A\0B\nK2\n", 15));
    put(temp.file("keys.csv"), std::string("n1,K3,0.01\r\nn1,\"K4\0X\",0.01\r\n", 28));
    struct Case {
        std::vector<std::string> words;
        std::string input;
        std::string told;
    } cases[] = {
        {{"stock", "add", "n1", "0.01", temp.file("keys.txt")},
         "",
         "第 2 行的卡密含有空字符（NUL）"},
        {{"stock", "add", "n1", "0.01"},
         std::string("A\0B\n", 4),
         "第 1 行的卡密含有空字符（NUL）"},
        {{"stock", "add", "-", "-", temp.file("keys.csv")}, "", "第 2 行的卡密含有空字符（NUL）"},
        {{"stock", "add", "n1", "0.01"}, "A\rB\n", "第 1 行的卡密含有换行符（CR 或 LF）"},
        {{"stock", "add", "n1----x", "0.01"}, "K5\n", "识别符含有“----”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        const CommandRun run = command(c.words, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("未添加卡密：" + c.told), std::string::npos) << run.err;
    }
    EXPECT_EQ(contentOf(products), before);

    // A list file holding one anyway is told unreadable and kept whole, never read short.
    const std::string damaged = "n1----K0----0.01\r\nn1----K-NUL-A" + std::string(1, '\0') +
                                "B----0.01\r\nn1----K2----0.01\r\n";
    put(products, damaged);
    const CommandRun add = command({"stock", "add", "n1", "0.01"}, "K6\n");
    EXPECT_EQ(add.status, 1);
    EXPECT_NE(add.err.find("无法读取文件"), std::string::npos) << add.err;
    EXPECT_EQ(contentOf(products), damaged);
}

TEST_F(HeadlessCommand, SoldSinceDateAndStatus) {
    writeSold({{"OLD", "成功 2026年11月30日23时59分"},
               {"DAY", "成功 2026年12月1日"},
               {"SENDING", "发送中 2026年12月2日9时5分"},
               {"UNREAD", "成功 某天"}});
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "K1\nK2\n").status, 0);
    ASSERT_EQ(command({"stock", "add", "2abc", "5"}, "K3\n").status, 0);

    const CommandRun since = command({"sold", "--since", "2026-12-01"});
    ASSERT_EQ(since.status, 0) << since.err;
    EXPECT_EQ(since.out,
              "1ycs\tDAY\t20261220001\t1@qq.com\t1.00\t成功 2026年12月1日\n"
              "1ycs\tSENDING\t20261220002\t1@qq.com\t1.00\t发送中 2026年12月2日9时5分\n");
    const std::string all = command({"sold"}).out;
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);

    for (const char* bad : {"2026-13-01", "12/01/2026", "2026-12"}) {
        const CommandRun wrong = command({"sold", "--since", bad});
        EXPECT_EQ(wrong.status, 2) << bad;
        EXPECT_NE(wrong.err.find("日期"), std::string::npos) << wrong.err;
    }

    const CommandRun status = command({"status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("监控：未运行"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("库存：3 个卡密\n  1ycs\t2\n  2abc\t1\n"), std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("已售出：4 条"), std::string::npos) << status.out;

    EXPECT_EQ(command({"stock", "remove"}).status, 2);
    EXPECT_EQ(command({"stock", "add", "1ycs"}).status, 2);
}

// A list whose file cannot be read is not written over by a command.
TEST_F(HeadlessCommand, UnreadableStockIsNeverWritten) {
    const std::string path = platform::gbkToUtf8(RecordFilePath(data, ProductRecordFileName()));
#ifdef _WIN32
    // A link needs a privilege plain users lack there: the file held open sharing nothing.
    UnreadableFile unreadable(path, "no_permission", "");
#else
    UnreadableFile unreadable(path, "link_loop", "");
#endif
    ASSERT_TRUE(unreadable.Ready());
    const CommandRun add = command({"stock", "add", "1ycs", "1.00"}, "B\n");
    EXPECT_EQ(add.status, 1);
    EXPECT_NE(add.err.find("无法读取文件"), std::string::npos) << add.err;
    EXPECT_TRUE(unreadable.Untouched());
    const CommandRun status = command({"status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.out.find("无法读取：" + path), std::string::npos) << status.out;
}

// A program holding the folder that serves no inbox (an older window, one that hangs): the
// command says so, and leaves no request behind for a later holder to run.
TEST_F(HeadlessCommand, HolderThatTakesNoCommands) {
    const platform::DataFolderLock window = platform::DataFolderLock::TryAcquire(data);
    ASSERT_TRUE(window.Held());
    // No holder will take it: the command's wait for one is cut short.
    setVariable("QELT_COMMAND_TAKE_WITHIN_MS", "300");
    const CommandRun never = command({"stock", "add", "1ycs", "1.00"}, "A\n");
    EXPECT_EQ(never.status, 3);
    EXPECT_NE(never.err.find("没有接受命令"), std::string::npos) << never.err;

    // An inbox an earlier service left: the request is taken back after the wait.
    ASSERT_TRUE(std::filesystem::create_directory(data + "/inbox"));
    const CommandRun stale = command({"stock", "add", "1ycs", "1.00"}, "A\n");
    EXPECT_EQ(stale.status, 3);
    EXPECT_TRUE(platform::folderEntries(data + "/inbox").empty());
    EXPECT_TRUE(stockKeys().empty());
    unsetVariable("QELT_COMMAND_TAKE_WITHIN_MS");
}

// The 待处理 list without a program on the folder: listed, settled by hand, and wrong actions
// refused.
TEST_F(HeadlessCommand, PendingWithoutTheService) {
    RecordList unserved(kUnservedListColumns);
    for (const char* trade : {"2026122011001", "2026122011002"}) {
        const int row = unserved.AddRow();
        unserved.WriteCell(row, UnservedColumn::TradeNumber, trade);
        unserved.WriteCell(row, UnservedColumn::Time, "2026.12.20 10:05");
        unserved.WriteCell(row, UnservedColumn::Memo, platform::utf8ToGbk("转账-9new|135792468"));
        unserved.WriteCell(row, UnservedColumn::Amount, "2.00");
        unserved.WriteCell(row, UnservedColumn::Identifier, "9new");
        unserved.WriteCell(row, UnservedColumn::QqNumber, "135792468");
        unserved.WriteCell(row, UnservedColumn::Reason, platform::utf8ToGbk("无此商品"));
        unserved.WriteCell(row, UnservedColumn::Tries, "0");
    }
    ASSERT_TRUE(SaveRecordFile(unserved, RecordFilePath(data, UnservedRecordFileName())));

    const CommandRun open = command({"pending"});
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(open.out.rfind("2026122011001\t2026.12.20 10:05\t转账-9new|135792468\t2.00\t9new\t"
                             "135792468\t无此商品\t",
                             0),
              0u)
        << open.out;
    EXPECT_EQ(std::count(open.out.begin(), open.out.end(), '\n'), 2);

    const CommandRun handled = command({"pending", "handled", "2026122011001"});
    EXPECT_EQ(handled.status, 0) << handled.out << handled.err;
    const std::string left = command({"pending"}).out;
    EXPECT_EQ(left.rfind("2026122011002\t", 0), 0u) << left;
    EXPECT_EQ(std::count(left.begin(), left.end(), '\n'), 1);
    const std::string all = command({"pending", "--all"}).out;
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2) << all;
    EXPECT_NE(all.find("标记已处理"), std::string::npos) << all;

    EXPECT_EQ(command({"pending", "handled", "2026122011001"}).status, 1);
    EXPECT_EQ(command({"pending", "refund", "2026122011002"}).status, 2);
    EXPECT_EQ(command({"pending", "retry"}).status, 2);
    EXPECT_EQ(command({"pending", "confirm", "2026122011002", "extra"}).status, 2);

    // A corrected QQ number must be one QQ issues, and no correction may hold what a line of the
    // list cannot: refused before anything is kept or mailed.
    const struct {
        std::string identifier;
        std::string qq;
        std::string message;
    } refused[] = {
        {"1fcs", "0", "QQ号码应为5到11位数字，且第一位不是0"},
        {"-", "1234", "QQ号码应为5到11位数字，且第一位不是0"},
        {"-", "012345678", "QQ号码应为5到11位数字，且第一位不是0"},
        {"1f----cs", "-", "识别符不能含有换行、空字符或“----”，也不能以“-”开头或结尾"},
        {"1fcs\nx", "-", "识别符不能含有换行、空字符或“----”，也不能以“-”开头或结尾"},
    };
    for (const auto& c : refused) {
        const CommandRun run = command({"pending", "correct", "2026122011002", c.identifier, c.qq});
        EXPECT_EQ(run.status, 1) << c.identifier << " " << c.qq;
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    }
    const std::string kept = command({"pending"}).out;
    EXPECT_EQ(kept.rfind("2026122011002\t2026.12.20 10:05\t转账-9new|135792468\t2.00\t9new\t"
                         "135792468\t无此商品\t",
                         0),
              0u)
        << kept;
}

#ifdef QELT_WINDOW_PROGRAM
// The window's program hands the command lines without a window over to qelt-headless before
// it loads anything of Qt's: they work with no display at all.
TEST_F(HeadlessCommand, WindowProgramHandsCommandsOver) {
    const std::string out = temp.file("window.out");
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
        "QELT_DATA_FOLDER='" +
        data + "' '" QELT_WINDOW_PROGRAM "' status > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << contentOf(out);
    EXPECT_NE(contentOf(out).find("监控：未运行"), std::string::npos) << contentOf(out);

    const platform::DataFolderLock held = platform::DataFolderLock::TryAcquire(data);
    const std::string service = "env -u DISPLAY -u WAYLAND_DISPLAY QELT_DATA_FOLDER='" + data +
                                "' '" QELT_WINDOW_PROGRAM "' --headless > '" + out + "' 2>&1";
    const int status = std::system(service.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << contentOf(out);
    EXPECT_NE(contentOf(out).find("另一个QELT程序正在使用数据文件夹"), std::string::npos)
        << contentOf(out);
}

// Help, the version and a mistyped command are answered by the window's program too, in
// Chinese, with no display: Qt is never started for them, so it cannot abort.
TEST_F(HeadlessCommand, WindowProgramAnswersHelpVersionAndMistypedWordsWithoutADisplay) {
    const struct {
        const char* word;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"--help", 0, "  qelt pending correct 交易号", ""},
        {"-h", 0, "  qelt --help | --version", ""},
        {"--version", 0, "QELT 卡密自动发货 版本 ", ""},
        {"statsu", 2, "", "不认识的命令：statsu\n用法："},
    };
    const std::string out = temp.file("window.out");
    const std::string err = temp.file("window.err");
    for (const auto& c : cases) {
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
            "QELT_DATA_FOLDER='" +
            data + "' '" QELT_WINDOW_PROGRAM "' " + c.word + " > '" + out + "' 2> '" + err + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << c.word << " " << status << contentOf(err);
        EXPECT_NE(contentOf(out).find(c.out), std::string::npos) << c.word << contentOf(out);
        EXPECT_NE(contentOf(err).find(c.err), std::string::npos) << c.word << contentOf(err);
        if (c.status == 0) {
            EXPECT_EQ(contentOf(err), "") << c.word;
        }
    }
}
#endif

// A request whose command was killed is dropped, not run by the next holder; a command whose
// holder ends after taking its request is told at once, not after the answer's whole wait.
TEST_F(HeadlessCommand, InboxOutlivesItsCommandsAndItsHolder) {
    std::optional<platform::DataFolderLock> holder = platform::DataFolderLock::TryAcquire(data);
    ASSERT_TRUE(holder->Held());
    CommandInbox inbox(data);
    ASSERT_TRUE(inbox.Open());

    const long gone = EndedProcessNumber();
    ASSERT_GT(gone, 0);
    const std::string orphan = data + "/inbox/" + std::to_string(gone) + "-1.request";
    ASSERT_TRUE(platform::replaceFile(orphan,
                                      EncodeRequest({{"stock", "add", "1ycs", "1.00"}, "K\n"}),
                                      platform::FileAccess::OwnerOnly));
    int ran = 0;
    inbox.Serve([&](const CommandRequest&) {
        ++ran;
        return CommandAnswer{};
    });
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(platform::folderEntries(data + "/inbox").empty());

    auto sent = std::async(std::launch::async, [&] {
        return SendToHolder(data, {{"status"}, {}}, std::chrono::seconds(10),
                            std::chrono::seconds(60));
    });
    bool taken = false;
    // Bounded by the send itself: one that gave up, or never wrote its request, ends the wait.
    while (!taken && sent.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        inbox.ServeLater([&](const CommandRequest&, CommandInbox::Reply) { taken = true; });
        std::this_thread::yield();
    }
    ASSERT_TRUE(taken);
    holder.reset();
    const SentCommand told = sent.get();
    EXPECT_EQ(told.outcome, SentCommand::Outcome::NoAnswer);
    EXPECT_EQ(told.reason, "程序在回答前已结束；请用 qelt status 查看");
}

// What another account, or a mistake, left in place of each file of the folder: a link to a
// file outside it, a pipe, a link to /dev/zero. A command's start goes through at once, names
// the file and why it is not read, and leaves the thing and whatever it points to as they were.
TEST_F(HeadlessCommand, ALinkOrAPipeInPlaceOfADataFileIsNamedAndLeftAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "no link or pipe: making a link needs a privilege plain users lack on "
                    "Windows, and a pipe lives in the pipes' own namespace, not in a folder";
#else
    const std::string outside = temp.file("outside");
    const std::string shown = "无法读取：";
    const std::string ledgerTold = "无法读取已发货交易号记录：";
    const struct {
        std::string name;
        const std::string& told;  // where the name is told: out for status, err for the ledger
    } files[] = {
        {platform::gbkToUtf8(ProductRecordFileName()), shown},
        {platform::gbkToUtf8(SoldRecordFileName()), shown},
        {platform::gbkToUtf8(MonitorRecordFileName()), shown},
        {platform::gbkToUtf8(UnservedRecordFileName()), shown},
        {"deliveries.journal", shown},
        {"qelt.ini", shown},
        {"mailed-trades.ledger", ledgerTold},
        {"health.db", {}},
    };
    const struct {
        const char* what;
        std::function<int(const std::string&)> plant;
        const char* reason;
    } plants[] = {
        {"a link to a file outside",
         [&](const std::string& path) { return symlink(outside.c_str(), path.c_str()); },
         "是一个链接"},
        {"a pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0600); },
         "是一个命名管道"},
        {"a link to /dev/zero",
         [](const std::string& path) { return symlink("/dev/zero", path.c_str()); }, "是一个链接"},
    };
    for (const auto& file : files) {
        for (const auto& plant : plants) {
            SCOPED_TRACE(file.name + ": " + plant.what);
            put(outside, "outside\n");
            chmod(outside.c_str(), 0644);
            const std::string path = data + "/" + file.name;
            unlink(path.c_str());  // one an earlier start made
            ASSERT_EQ(plant.plant(path), 0);
            struct stat planted {};
            lstat(path.c_str(), &planted);

            const CommandRun status = command({"status"}, {}, std::chrono::seconds(10));
            EXPECT_EQ(status.status, 0) << status.err;
            if (&file.told == &shown) {
                EXPECT_NE(status.out.find(shown + path + "\n"), std::string::npos) << status.out;
            } else if (&file.told == &ledgerTold) {
                EXPECT_NE(status.err.find(ledgerTold + path + "（" + plant.reason),
                          std::string::npos)
                    << status.err;
            }
            EXPECT_EQ(contentOf(outside), "outside\n");
            EXPECT_EQ(modeOf(outside), 0644u);
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, planted.st_ino);
            EXPECT_EQ(after.st_mode, planted.st_mode);
            unlink(path.c_str());
        }
    }
#endif
}

// A data folder of another account: neither the service nor a command starts on it, each says
// why, and nothing in it is made or changed (no lock file, no inbox, the same mode).
TEST_F(HeadlessCommand, AFolderOfAnotherAccountIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "no other account: wine 8.0 runs everything as one account";
#else
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
    // Nowhere to reach, should the service start after all.
    put(data + "/qelt.ini",
        "RecordPageAddress=http://127.0.0.1:9/items.htm\nMailServer=127.0.0.1\nMailPort=9\n");
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    ASSERT_EQ(chown(data.c_str(), 65534, 65534), 0);

    ServiceProcess service(data);
    EXPECT_EQ(service.waitForExit(std::chrono::seconds(20)), kFolderNotOwned);
    EXPECT_TRUE(service.logHas("数据文件夹不是本账户的，本程序不使用它：" + data));
    EXPECT_TRUE(service.logHas("属于另一个账户 nobody（用户号 65534）"));
    const CommandRun status = command({"status"});
    EXPECT_EQ(status.status, kFolderNotOwned);
    EXPECT_NE(status.err.find("属于另一个账户 nobody（用户号 65534）"), std::string::npos)
        << status.err;
    EXPECT_EQ(platform::folderEntries(data), std::vector<std::string>{"qelt.ini"});
    EXPECT_EQ(modeOf(data), 0777u);
#endif
}

// The loop's end still runs what was handed over before it: the worker's last answer.
TEST(StepLoopEnd, RunsTheStepsHandedOverBeforeTheEnd) {
    StepLoop loop;
    bool ended = false;
    bool lastAnswer = false;
    loop.Post([&] {
        ended = true;
        loop.Post([&] { lastAnswer = true; });
    });
    loop.Run([&] { return ended; }, std::chrono::milliseconds(10), {});
    EXPECT_TRUE(lastAnswer);
}

// Outsiders' bytes in a log line (a memo, a command's words) are shown, never acted on by the
// terminal; Chinese and the line breaks' " / " are as before.
TEST(ServiceLog, ControlCharactersAndBrokenBytesAreWrittenVisibly) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"备注「转账-1ycs|135792468」", "备注「转账-1ycs|135792468」"},
        {"a\x1b[2Jb\x1b]0;title\x07", "a\\x1b[2Jb\\x1b]0;title\\x07"},
        {"tab\there, nul" + std::string(1, '\0') + ", del\x7f", "tab\\x09here, nul\\x00, del\\x7f"},
        {"one\r\ntwo\nthree\r\n", "one / two / three"},
        // C1 controls (CSI is U+009B), and bytes of no UTF-8 character.
        {"\xc2\x9b"
         "31m \xc2\xa0",
         "\\xc2\\x9b"
         "31m \xc2\xa0"},
        {"\x9b"
         "31m \xff \xe4\xb8 \xc0\xaf \xed\xa0\x80",
         "\\x9b"
         "31m \\xff \\xe4\\xb8 \\xc0\\xaf \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogText(c.in), c.out) << c.in;
}

// The usage is made from the table of commands: each description stands in the one column
// (40) unless its command reaches past it, and every command on the folder it names is served,
// none answered as a word the program does not know.
TEST(CommandForms, TheUsageStandsInItsColumnAndEachFolderCommandIsServed) {
    const auto columnsOf = [](std::string_view text) {
        std::size_t columns = 0;
        for (const char c : text)
            columns += static_cast<unsigned char>(c) < 0x80 ? 1 : (c & 0x40) ? 2 : 0;
        return columns;
    };
    const std::string usage = ProgramUsage();
    EXPECT_TRUE(usage.starts_with("用法：\n"));
    EXPECT_TRUE(usage.starts_with(CommandUsage()));
    std::size_t lines = 0;
    for (std::size_t at = usage.find('\n') + 1; at < usage.size(); ++lines) {
        const std::size_t end = usage.find('\n', at);
        const std::string line = usage.substr(at, end - at);
        at = end + 1;
        const std::size_t text = line.find_first_not_of(' ');
        const std::size_t gap = line.find("  ", text);
        if (!line.starts_with("  qelt")) {
            EXPECT_EQ(text, 40u) << line;
        } else if (gap != std::string::npos) {
            const std::size_t head = columnsOf(line.substr(0, gap));
            const std::size_t column = columnsOf(line.substr(0, line.find_first_not_of(' ', gap)));
            EXPECT_EQ(column, head < 40 ? 40 : head + 3) << line;
        }
    }
    EXPECT_EQ(lines, 14u);

    TempFolder temp;
    RecordStore store(temp.path(), [](const std::vector<Text>&) {});
    CommandSite site{store, temp.path(), std::nullopt, {}, {}};
    for (const CommandForm& form : kCommandForms) {
        if (form.kind != CommandKind::Folder) continue;
        CommandRequest request{{std::string(FirstWord(form.verb))}, "KEY-A\n"};
        if (!SecondWord(form.verb).empty()) request.words.emplace_back(SecondWord(form.verb));
        if (form.command == Command::StockAdd)
            request.words.insert(request.words.end(), {"1ycs", "1.00"});
        if (form.command == Command::Find) request.words.emplace_back("135792468");
        if (IsPendingAction(request)) request.words.emplace_back("T1");
        CommandAnswer answer;
        if (!IsPendingAction(request)) {
            answer = RunFolderCommand(request, site);
        } else if (PendingAction(request, site, answer)) {
            continue;  // taken for the desk
        }
        EXPECT_EQ(answer.output.find("不认识"), std::string::npos) << form.verb << answer.output;
        EXPECT_NE(answer.exitCode, kCommandUsage) << form.verb << answer.output;
    }
}

TEST(CommandInboxForm, RequestsAndAnswersRoundTrip) {
    const CommandRequest request{
        {"stock", "add", "识别符", ""}, std::string("A\r\nB\0C\n", 8), "/home/a/keys.txt"};
    const std::optional<CommandRequest> read = DecodeRequest(EncodeRequest(request));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->words, request.words);
    EXPECT_EQ(read->input, request.input);
    EXPECT_EQ(read->keysFile, request.keysFile);
    const std::optional<CommandAnswer> answer = DecodeAnswer(EncodeAnswer({2, "x\ny"}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->exitCode, 2);
    EXPECT_EQ(answer->output, "x\ny");

    const std::string whole = EncodeRequest(request);
    for (const std::string& bad :
         {std::string(), std::string("QELT-REQUEST 2"), whole.substr(0, whole.size() - 1),
          std::string("QELT-REQUEST 1\n99\nshort\n"), std::string("QELT-REQUEST 1\nx\n\n"),
          std::string("QELT-ANSWER 1\n0\n\n")}) {
        EXPECT_FALSE(DecodeRequest(bad)) << bad;
    }
    EXPECT_FALSE(DecodeAnswer(whole));
}

}  // namespace
}  // namespace qelt::test
