// The program without a window on the whole road: payments on the sandbox's record page,
// card keys mailed through its mail sink, the lists in the data folder; stopped by signals
// and killed; the seller's commands beside it. No display of any kind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "commands/command_inbox.h"
#include "commands/command_words.h"
#include "headless/headless_service.h"
#include "platform/http/cookie_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "delivery/pending_sales.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/http/cookie_store.h"
#include "records/journal_file.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "records/trade_ledger.h"
#include "tests/headless/headless_fixture.h"
#include "tests/support/file_helpers.h"

namespace qelt::test {
namespace {

std::string cell(const RecordList& list, int row, int column) {
    return platform::gbkToUtf8(list.ReadCell(row, column));
}

std::vector<JournalEntry> journalOf(const std::string& data) {
    return JournalFile(data + "/deliveries.journal").Read();
}

// Reads the log until a line holding text has come after the first `from` lines.
bool waitForLogAfter(ServiceProcess& service, std::size_t from, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline) {
        for (std::size_t i = from; i < service.log().size(); ++i)
            if (service.log()[i].find(text) != std::string::npos) return true;
        service.waitForLog("(none)", std::chrono::milliseconds(100));
    }
    return false;
}

using HeadlessService = HeadlessRoad;

#ifdef _WIN32
// Links in the data folder: making one needs a privilege plain users lack on Windows, and
// wine 8.0 shows a host link as the file it points to.
constexpr const char* kNoLinksHere =
    "no link: making one needs a privilege plain users lack on Windows";
#endif

// Through the running service: a file is read where it is, in pieces, its rows the list
// cannot hold refuse it; a file of many keys goes in while the service goes on; a list file
// with a zero byte stops the start and is kept whole.
TEST_F(HeadlessService, StockFilesAreReadWhereTheyAreAndRowsTheListCannotHoldRefused) {
    auto service = startService();
    put(temp.file("bad.txt"), std::string("K1\nK-NUL-A\0B\nK2\n", 15));
    const CommandRun bad = command({"stock", "add", "n1", "0.01", temp.file("bad.txt")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("未添加卡密：第 2 行的卡密含有空字符（NUL）"), std::string::npos)
        << bad.err;
    std::string many;
    for (int i = 0; i < 200000; ++i)
        many += "KEY-" + std::to_string(i) + "\n";
    put(temp.file("many.txt"), many);
    const CommandRun added = command({"stock", "add", "n1", "0.01", temp.file("many.txt")});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "导入完成（文件编码 UTF-8）：添加 200000 个\n");
    // The request named the file: no copy of its keys passed through the inbox.
    EXPECT_TRUE(platform::folderEntries(data + "/inbox").empty());
    service->signal(SIGTERM);
    ASSERT_EQ(service->waitForExit(), 0);
    const FolderLists lists = ReadLists(data);
    ASSERT_EQ(lists.products.RowCount(), 200000);
    EXPECT_EQ(cell(lists.products, 199999, ProductColumn::Content), "KEY-199999");

    const std::string products = data + "/" + platform::gbkToUtf8(ProductRecordFileName());
    const std::string damaged = "n1----A----0.01\r\nn1----K-NUL-A" + std::string(1, '\0') +
                                "B----0.01\r\nn1----C----0.01\r\n";
    put(products, damaged);
    ServiceProcess again(data);
    EXPECT_EQ(again.waitForExit(), 4);
    EXPECT_TRUE(again.logHas("无法读取文件"));
    EXPECT_EQ(contentOf(products), damaged);
}

// Stock added by the command while the service runs goes through the service, and the next
// payment gets it; status and sold read the running service's lists; SIGTERM stops it with
// the lists written and the journal spent.
TEST_F(HeadlessService, DeliversStockAddedByTheCommandWhileItRuns) {
    auto service = startService();
    const CommandRun added = command({"stock", "add", "1ycs", "1.00"}, "KEY-A\nKEY-B\n");
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.out.find("添加成功"), std::string::npos) << added.out;
    EXPECT_TRUE(service->logHas("命令：stock add") || service->waitForLog("命令：stock add"));
    // No card key left on disk outside the stock's file.
    EXPECT_TRUE(platform::folderEntries(data + "/inbox").empty());

    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; })) << "no mail";
    const auto sent = mails()[0];
    EXPECT_EQ(sent[2], "135792468@qq.sandbox.test");
    EXPECT_EQ(sent[3], trade);
    EXPECT_EQ(sent[5], "KEY-A");
    ASSERT_TRUE(service->waitForLog("付款 " + trade));
    ASSERT_TRUE(service->waitForLog("发送成功"));
    // One key left, at the threshold: the seller's alert mail goes out as the window's does.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& line : mail.lines("MAIL "))
            if (line.find(" seller@sandbox.test ") != std::string::npos) return true;
        return false;
    }));

    const CommandRun status = command({"status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("运行中"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("状态：正常"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("邮箱登录：成功"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("  1ycs\t1\n"), std::string::npos) << status.out;
    const CommandRun sold = command({"sold", "--since", "2000-01-01"});
    ASSERT_EQ(sold.status, 0) << sold.err;
    EXPECT_EQ(
        sold.out.rfind("1ycs\tKEY-A\t" + trade + "\t135792468@qq.sandbox.test\t1.00\t成功 ", 0), 0u)
        << sold.out;

    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
    EXPECT_TRUE(service->logHas("已停止"));
    const FolderLists lists = ReadLists(data);
    ASSERT_EQ(lists.sold.RowCount(), 1);
    ASSERT_EQ(lists.products.RowCount(), 1);
    EXPECT_EQ(cell(lists.products, 0, ProductColumn::Content), "KEY-B");
    EXPECT_TRUE(journalOf(data).empty());
    EXPECT_TRUE(platform::folderEntries(data + "/inbox").empty());
    // Nothing secret in the log: not the password, not a card key.
    for (const std::string& line : service->log()) {
        EXPECT_EQ(line.find("pw-headless"), std::string::npos) << line;
        EXPECT_EQ(line.find("KEY-"), std::string::npos) << line;
    }
}

// A stop asked for while a mail is on its way waits for its answer: the sale is recorded
// once, as sent, and the journal is spent; a new start mails nothing again.
TEST_F(HeadlessService, StopDuringADeliveryLeavesTheFolderWhole) {
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-SLOW\n").status, 0);
    auto service = startService();
    ASSERT_EQ(mail.command("slow-next 1500").rfind("OK", 0), 0u);
    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return !mail.lines("SLOW ").empty(); })) << "no mail on its way";
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);

    const FolderLists lists = ReadLists(data);
    ASSERT_EQ(lists.sold.RowCount(), 1);
    EXPECT_EQ(cell(lists.sold, 0, SoldColumn::TradeNumber), trade);
    EXPECT_EQ(cell(lists.sold, 0, SoldColumn::Status).rfind("成功 ", 0), 0u);
    EXPECT_EQ(lists.products.RowCount(), 0);
    ASSERT_GE(lists.monitor.RowCount(), 1);
    EXPECT_EQ(cell(lists.monitor, lists.monitor.RowCount() - 1, MonitorColumn::Status), "发送成功");
    EXPECT_TRUE(journalOf(data).empty());
    EXPECT_TRUE(service->logHas("收到停止信号"));

    auto again = startService();
    again->signal(SIGINT);
    EXPECT_EQ(again->waitForExit(), 0);
    EXPECT_EQ(mails().size(), 1u);
}

// One program per data folder: a second service is refused and says why, also once the lock
// file has been deleted or had another file renamed over it (as rsync does); the first one
// goes on and still takes commands.
TEST_F(HeadlessService, SecondInstanceIsRefused) {
    auto first = startService();
    const std::string lockFile = data + "/qelt.lock";
    const std::string synced = data + "/.qelt.lock.Xy12ab";
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"as it is", [] {}},
#ifdef _WIN32
        // The running service holds the lock file open sharing no deletion: it can be neither
        // deleted nor replaced.
        {"deleted", [&] { ASSERT_NE(unlink(lockFile.c_str()), 0); }},
        {"replaced",
         [&] {
             put(synced, "");
             std::error_code failed;
             std::filesystem::rename(fsPath(synced), fsPath(lockFile), failed);
             ASSERT_TRUE(failed);
         }},
#else
        {"deleted", [&] { ASSERT_EQ(unlink(lockFile.c_str()), 0); }},
        {"replaced",
         [&] {
             put(synced, "");
             ASSERT_EQ(rename(synced.c_str(), lockFile.c_str()), 0);
         }},
#endif
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        ServiceProcess second(data);
        EXPECT_EQ(second.waitForExit(std::chrono::seconds(20)), 3);
        EXPECT_TRUE(second.logHas("另一个QELT程序正在使用数据文件夹"));
    }
    const CommandRun status = command({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("运行中"), std::string::npos) << status.out;
    first->signal(SIGTERM);
    EXPECT_EQ(first->waitForExit(), 0);
}

// What another account, or a mistake, may put in the inbox under a request's name: a pipe, a
// link to /dev/zero, one too large, another account's request. Each is answered as a failure
// unread, the service goes on serving the seller's commands, and the folder and the inbox
// that were made open to everyone before the start are the owner's alone.
TEST_F(HeadlessService, PlantsInTheInboxAreRefusedAndServingGoesOn) {
#ifdef _WIN32
    ASSERT_TRUE(std::filesystem::create_directory(fsPath(data + "/inbox")));
#else
    ASSERT_EQ(chmod(data.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((data + "/inbox").c_str(), 0700), 0);
    ASSERT_EQ(chmod((data + "/inbox").c_str(), 0777), 0);
#endif
    auto service = startService();
    QELT_EXPECT_MODE(data, 0700u);
    QELT_EXPECT_MODE(data + "/inbox", 0700u);

    // Each made beside the inbox and renamed in whole: the service never sees half of one.
    const std::string made = temp.file("plant");
    const struct {
        const char* what;
        std::function<bool()> make;
    } plants[] = {
#ifdef _WIN32
        // A pipe lives in the pipes' own namespace, not in a folder; one account runs all.
        {"a pipe",
         [] {
             noteSkippedCheck("a pipe planted", "Windows has no pipe in a folder");
             return false;
         }},
        {"a link to /dev/zero",
         [] {
             noteSkippedCheck("a link planted", kNoLinksHere);
             return false;
         }},
#else
        {"a pipe", [&] { return mkfifo(made.c_str(), 0600) == 0; }},
        {"a link to /dev/zero", [&] { return symlink("/dev/zero", made.c_str()) == 0; }},
#endif
        {"too large",
         [&] {
             put(made, "");
             std::error_code failed;
             std::filesystem::resize_file(fsPath(made), kRequestSizeLimit + 1, failed);
             return !failed;
         }},
#ifdef _WIN32
        {"another account's",
         [] {
             noteSkippedCheck("another account's request",
                              "wine 8.0 runs everything as one account");
             return false;
         }},
#else
        {"another account's",
         [&] {
             put(made, EncodeRequest({{"stock", "add", "1ycs", "1.00"}, "PLANTED\n"}));
             return geteuid() == 0 && chown(made.c_str(), 65534, 65534) == 0;
         }},
#endif
    };
    // Named as a command that still waits would name it: this process's number.
    const std::string named = data + "/inbox/" + std::to_string(getpid()) + "-";
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < std::size(plants); ++i) {
        if (!plants[i].make()) {
            std::filesystem::remove(fsPath(made));
            continue;  // another account needs root
        }
        const std::string id = named + std::to_string(i);
        std::error_code failed;
        std::filesystem::rename(fsPath(made), fsPath(id + ".request"), failed);
        ASSERT_FALSE(failed) << plants[i].what;
        answers.push_back(id + ".answer");
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(answers.begin(), answers.end(),
                               [](const std::string& a) { return platform::fileExists(a); });
        },
        std::chrono::seconds(15)));
    for (const std::string& path : answers) {
        const std::optional<CommandAnswer> answer = DecodeAnswer(contentOf(path));
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->exitCode, kCommandFailed);
        EXPECT_EQ(answer->output.rfind("无法读取命令：", 0), 0u) << answer->output;
    }
#ifndef _WIN32
    EXPECT_TRUE(service->waitForLog("不读取命令文件：" + named + "0.taken 是一个命名管道"));
#endif

    const CommandRun added = command({"stock", "add", "1ycs", "1.00"}, "KEY-A\n");
    EXPECT_EQ(added.status, 0) << added.err;
    const CommandRun status = command({"status"});
    EXPECT_NE(status.out.find("运行中"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("库存：1 个卡密"), std::string::npos) << status.out;
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
}

// A link planted for the journal would take the next sale's entry, card key included, out of
// the folder: the service does not start, and names the file and why. A link for the cookie
// jar is told too, and neither it nor what it points to is read, narrowed or written.
TEST_F(HeadlessService, ALinkInPlaceOfTheJournalKeepsTheServiceFromStarting) {
#ifdef _WIN32
    GTEST_SKIP() << kNoLinksHere;
#else
    const std::string journal = data + "/deliveries.journal";
    const std::string jar = data + "/" + std::string(platform::kCookieJarName);
    const std::string outsideJournal = temp.file("outside.journal");
    const std::string outsideJar = temp.file("outside.jar");
    put(outsideJournal, "");
    put(outsideJar, contentOf(jar));
    for (const std::string& outside : {outsideJournal, outsideJar})
        ASSERT_EQ(chmod(outside.c_str(), 0644), 0);
    ASSERT_EQ(symlink(outsideJournal.c_str(), journal.c_str()), 0);
    ASSERT_EQ(unlink(jar.c_str()), 0);
    ASSERT_EQ(symlink(outsideJar.c_str(), jar.c_str()), 0);
    const std::string jarBytes = contentOf(outsideJar);

    ServiceProcess service(data);
    EXPECT_EQ(service.waitForExit(std::chrono::seconds(20)), kServiceUnreadableFiles);
    EXPECT_TRUE(service.logHas("无法读取文件：" + journal + "（是一个链接"));
    EXPECT_TRUE(service.logHas("无法读取文件：" + jar + "（登录状态）是一个链接"));
    EXPECT_EQ(contentOf(outsideJournal), "");
    EXPECT_EQ(contentOf(outsideJar), jarBytes);
    for (const std::string& outside : {outsideJournal, outsideJar})
        EXPECT_EQ(modeOf(outside), 0644u) << outside;
    for (const std::string& link : {journal, jar})
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
#endif
}

// SIGKILL while the mail server holds its answer: the next start, and a command without the
// service, find the folder usable; the sale stays marked as being sent, its key out of stock,
// and no second mail goes out for it.
TEST_F(HeadlessService, KillLeavesTheFolderUsable) {
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-HELD\nKEY-NEXT\n").status, 0);
    auto service = startService();
    ASSERT_EQ(mail.command("hold-next 1").rfind("OK", 0), 0u);
    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return !mail.lines("HELD ").empty(); }));
    service->signal(SIGKILL);
    EXPECT_EQ(service->waitForExit(), 128 + SIGKILL);
    EXPECT_FALSE(journalOf(data).empty());

    // The command takes the free lock and settles the journal, as any start does.
    const CommandRun status = command({"status"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("未运行"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("  1ycs\t1\n"), std::string::npos) << status.out;
    EXPECT_TRUE(journalOf(data).empty());

    auto again = startService();
    const std::string next = pay("1.00", "转账-1ycs|246813579");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 2; }));
    EXPECT_EQ(mails()[1][5], "KEY-NEXT");
    again->signal(SIGTERM);
    EXPECT_EQ(again->waitForExit(), 0);

    const FolderLists lists = ReadLists(data);
    ASSERT_EQ(lists.sold.RowCount(), 2);
    EXPECT_EQ(cell(lists.sold, 0, SoldColumn::TradeNumber), trade);
    EXPECT_EQ(cell(lists.sold, 0, SoldColumn::Status).rfind("发送中 ", 0), 0u);
    EXPECT_EQ(cell(lists.sold, 1, SoldColumn::TradeNumber), next);
    EXPECT_EQ(lists.products.RowCount(), 0);
    EXPECT_EQ(mails().size(), 2u);
}

// The sign-in gone (the cookie jar's session expired on the site): the change of state is
// logged, and status shows it while the service runs, with what the last scan found (the
// sign-in page, no success) and when the record page was read last.
TEST_F(HeadlessService, SignedOutIsLoggedAndShown) {
    auto service = startService();
    ASSERT_TRUE(service->waitForLog("记录页已应答"));
    ASSERT_EQ(web.command("signout").rfind("OK", 0), 0u);
    ASSERT_TRUE(service->waitForLog("状态：未登录"));
    const CommandRun status = command({"status"});
    EXPECT_NE(status.out.find("状态：未登录"), std::string::npos) << status.out;
    const std::size_t scan = status.out.find("最后扫描：");
    ASSERT_NE(scan, std::string::npos) << status.out;
    const std::string scanLine = status.out.substr(scan, status.out.find('\n', scan) - scan);
    EXPECT_NE(scanLine.find(" 未登录"), std::string::npos) << scanLine;
    EXPECT_EQ(scanLine.find("成功"), std::string::npos) << scanLine;
    EXPECT_NE(status.out.find("上次读到交易记录："), std::string::npos) << status.out;
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
    // Without the service, from the history it kept.
    const CommandRun after = command({"status"});
    EXPECT_NE(after.out.find("上次监控时的状态：未登录"), std::string::npos)
        << after.out << after.err;
}

// A sign-in of the session alone (a site that forgets the seller when the browser closes
// sets no lasting cookie), in the jar as the window keeps it: the service reads the record
// page with it from its first scan and delivers, and the jar still holds it for the window.
TEST_F(HeadlessService, UsesAndKeepsTheSessionSignInTheWindowKept) {
    // The sandbox's lasting cookie taken away, the session cookie alone signs in.
    platform::CookieStore& cookies = platform::CookieStore::instance();
    platform::CookieChanges lasting;
    std::string session;
    for (const platform::StoredCookie& cookie : cookies.cookies()) {
        if (cookie.persistent()) lasting.removed.push_back(cookie);
        if (cookie.name == "ALIPAYJSESSIONID") session = cookie.name + "\t" + cookie.value;
    }
    ASSERT_FALSE(session.empty());
    ASSERT_FALSE(lasting.removed.empty());
    cookies.apply(lasting);
    const std::string jar = data + "/" + std::string(platform::kCookieJarName);
    ASSERT_NE(contentOf(jar).find(session), std::string::npos);
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-S\n").status, 0);

    // The sign-in's own visit read the record page once already.
    const std::size_t before = web.lines("FETCH ").size();
    auto service = startService();
    ASSERT_TRUE(waitUntil([&] { return web.lines("FETCH ").size() > before; }));
    EXPECT_EQ(web.lines("FETCH ")[before], "FETCH 0 ok");
    // The store writes the jar as it opens it: a sign-in left out there is gone for the window.
    EXPECT_NE(contentOf(jar).find(session), std::string::npos) << contentOf(jar);
    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; })) << "no mail";
    EXPECT_EQ(mails()[0][3], trade);
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
    EXPECT_FALSE(service->logHas("未登录"));
    EXPECT_NE(contentOf(jar).find(session), std::string::npos) << contentOf(jar);
}

// A stock file with a key twice, as a hand edit leaves it: the start logs how many and of
// which product, once and without the key, and the service monitors as ever (a repeat may be
// the seller's on purpose).
TEST_F(HeadlessService, RepeatedKeysOfTheStockFileAreLoggedAtStart) {
    put(RecordFilePath(data, platform::gbkToUtf8(ProductRecordFileName())),
        "1ycs----KEY-R----1.00\r\n2ycs----KEY-S----2.00\r\n1ycs----KEY-R----1.00\r\n");
    auto service = startService();
    const std::string told = "启动时发现商品列表中有 1 个重复的卡密：“1ycs” 1 个。";
    EXPECT_EQ(std::count_if(
                  service->log().begin(), service->log().end(),
                  [&](const std::string& line) { return line.find(told) != std::string::npos; }),
              1);
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
    for (const std::string& line : service->log())
        EXPECT_EQ(line.find("KEY-"), std::string::npos) << line;
    EXPECT_EQ(ReadLists(data).products.RowCount(), 3);
}

// A payment for a product with no stock waits in 待处理; the stock added by the command serves
// it; a wrong identifier corrected by the command is delivered; pending shows what is open.
TEST_F(HeadlessService, PendingRowsAreServedByCommandsWhileItRuns) {
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-1\n").status, 0);
    auto service = startService();
    const std::string waiting = pay("2.00", "转账-9new|135792468");
    const std::string typo = pay("1.00", "转账-1ycx|246813579");
    ASSERT_TRUE(service->waitForLog("待处理 " + waiting));
    ASSERT_TRUE(service->waitForLog("待处理 " + typo));
    const CommandRun open = command({"pending"});
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_NE(open.out.find(waiting + "\t"), std::string::npos) << open.out;
    EXPECT_NE(open.out.find(typo + "\t"), std::string::npos) << open.out;
    EXPECT_NE(command({"status"}).out.find("待处理：2 笔"), std::string::npos);

    const CommandRun restock = command({"stock", "add", "9new", "2.00"}, "KEY-NEW\n");
    ASSERT_EQ(restock.status, 0) << restock.err;
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; }));
    EXPECT_EQ(mails()[0][3], waiting);
    EXPECT_EQ(mails()[0][5], "KEY-NEW");

    const CommandRun corrected = command({"pending", "correct", typo, "1ycs"});
    EXPECT_EQ(corrected.status, 0) << corrected.out << corrected.err;
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 2; }));
    EXPECT_EQ(mails()[1][3], typo);
    EXPECT_EQ(mails()[1][5], "KEY-1");
    EXPECT_EQ(command({"pending"}).out, "");
    EXPECT_EQ(command({"pending", "retry", typo}).status, 1);

    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
}

// A 待处理 action by the command with no program on the folder mails as the service would
// (the add's restock first, which the retry finds done), and ends as the service does: the
// lists written and the journal spent.
TEST_F(HeadlessService, PendingRetryWithoutTheServiceLeavesNoJournal) {
    auto service = startService();
    const std::string waiting = pay("2.00", "转账-9new|135792468");
    ASSERT_TRUE(service->waitForLog("待处理 " + waiting));
    service->signal(SIGTERM);
    ASSERT_EQ(service->waitForExit(), 0);

    ASSERT_EQ(command({"stock", "add", "9new", "2.00"}, "KEY-NEW\n").status, 0);
    command({"pending", "retry", waiting});
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; }));
    EXPECT_EQ(mails()[0][5], "KEY-NEW");
    EXPECT_EQ(ReadLists(data).sold.RowCount(), 1);
    EXPECT_TRUE(journalOf(data).empty());
}

// A reread that changes the mail account while a delivery holds the mail session, twice: the
// logins wait for the session, the service does not: a command is still answered.
TEST_F(HeadlessService, RereadsDuringADeliveryLeaveTheServiceAnswering) {
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-HELD\n").status, 0);
    auto service = startService();
    ASSERT_EQ(mail.command("hold-next 1").rfind("OK", 0), 0u);
    pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return !mail.lines("HELD ").empty(); })) << "no mail held";

    const std::string ini = contentOf(data + "/qelt.ini");
    const std::string account = "DefaultMailAccount=seller\n";
    ASSERT_NE(ini.find(account), std::string::npos);
    for (const char* other : {"DefaultMailAccount=other\n", "DefaultMailAccount=third\n"}) {
        std::string changed = ini;
        changed.replace(changed.find(account), account.size(), other);
        put(data + "/qelt.ini", changed);
        const std::size_t before = service->log().size();
        if (!service->signal(SIGHUP)) GTEST_SKIP() << kNoRereadHere;
        // The log read on until the reread has been told.
        ASSERT_TRUE(waitUntil([&] {
            service->waitForLog("(none)", std::chrono::milliseconds(100));
            for (std::size_t i = before; i < service->log().size(); ++i)
                if (service->log()[i].find("设置已重新读取") != std::string::npos) return true;
            return false;
        }));
    }
    const CommandRun status = command({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
}

// SIGHUP rereads qelt.ini: the next mail is made from the templates saved meanwhile.
TEST_F(HeadlessService, HangupRereadsTheSettings) {
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-1\nKEY-2\n").status, 0);
    auto service = startService();
    pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; }));
    EXPECT_EQ(contentOf(mails()[0][4]).find("Subject: Order {交易号}"), std::string::npos);

    std::string ini = contentOf(data + "/qelt.ini");
    put(data + "/qelt.ini", ini + "MailSubjectTemplate=Order {交易号}\n");
    if (!service->signal(SIGHUP)) GTEST_SKIP() << kNoRereadHere;
    ASSERT_TRUE(service->waitForLog("设置已重新读取"));
    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 2; }));
    EXPECT_NE(contentOf(mails()[1][4]).find("Subject: Order " + trade), std::string::npos);
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
}

// SIGHUP with qelt.ini gone or unreadable keeps the settings the service runs with, says why
// in the log and in status, and the next payment is still read from the seller's record page
// and mailed through the seller's server; a reread of the file back in place clears it.
TEST_F(HeadlessService, HangupWithoutAReadableSettingsFileKeepsTheRunningSettings) {
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-1\nKEY-2\nKEY-3\n").status, 0);
    auto service = startService();
    const std::string ini = data + "/qelt.ini";
    const std::string content = contentOf(ini);
    const struct {
        const char* way;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(fsPath(ini)); }, "文件不存在"},
#ifndef _WIN32
        {"a link to itself",
         [&] {
             std::filesystem::remove(fsPath(ini));
             std::filesystem::create_symlink(ini, ini);
         },
         // No file of the folder is opened through a link.
         "是一个链接"},
#endif
    };
    std::size_t mailed = 0;
    for (const auto& c : cases) {
        c.make();
        std::size_t before = service->log().size();
        if (!service->signal(SIGHUP)) GTEST_SKIP() << kNoRereadHere;
        ASSERT_TRUE(waitForLogAfter(*service, before, "无法重新读取设置：" + ini + "：" + c.reason))
            << c.way;
        const CommandRun status = command({"status"});
        EXPECT_NE(status.out.find("设置：无法重新读取（" + ini + "：" + c.reason),
                  std::string::npos)
            << c.way << status.out;
        const std::string trade = pay("1.00", "转账-1ycs|135792468");
        ASSERT_TRUE(waitUntil([&] { return mails().size() == mailed + 1; })) << c.way;
        EXPECT_EQ(mails()[mailed++][3], trade) << c.way;

        std::filesystem::remove(fsPath(ini));
        put(ini, content);
        before = service->log().size();
        ASSERT_TRUE(service->signal(SIGHUP));
        ASSERT_TRUE(waitForLogAfter(*service, before, "设置已重新读取")) << c.way;
        EXPECT_EQ(command({"status"}).out.find("设置："), std::string::npos) << c.way;
    }
    for (const std::string& line : service->log())
        EXPECT_EQ(line.find("smtp.example.com"), std::string::npos) << line;
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
}

// A buyer's memo is written into the log with its control characters made visible: an escape
// sequence in it never reaches the terminal that shows the log, and its Chinese stays readable.
TEST_F(HeadlessService, ControlCharactersOfAMemoAreEscapedInTheLog) {
    auto service = startService();
    const std::string trade = pay("1.00", "转账-1ycs|135792468\x1b[2J\x1b]0;付款成功\x07");
    ASSERT_TRUE(service->waitForLog("待处理 " + trade));
    EXPECT_TRUE(service->logHas("待处理 " + trade + "：备注无法识别（QQ号不是数字：135792468" +
                                "\\x1b[2J\\x1b]0;付款成功\\x07）"));
    for (const std::string& line : service->log()) {
        for (const char c : line)
            EXPECT_FALSE((c >= 0 && c < 0x20) || c == 0x7F) << line;
    }
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
}

}  // namespace
}  // namespace qelt::test

namespace qelt::test {
namespace {

// The subjects of the seller's own mails (the alerts) among the mail sink's MAIL lines, oldest
// first, as a mail program reads them (tests/shell/read_mail.py, a peer so that the Windows
// build reaches it too), UTF-8.
std::vector<std::string> alertSubjects(const std::vector<std::string>& mailLines) {
    PythonServer reader("tests/shell/read_mail.py", {"--serve"});
    std::vector<std::string> subjects;
    for (const std::string& line : mailLines) {
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string w; words >> w;)
            parts.push_back(w);
        if (parts.size() < 5 || parts[2] != "seller@sandbox.test") continue;
        reader.send(parts[4]);
        for (auto read = reader.readLine(); read && *read != "END"; read = reader.readLine()) {
            std::istringstream fields(*read);
            std::string name, value;
            if (!(fields >> name >> value)) continue;
            if (name == "ERROR") return {};
            if (name != "SUBJECT") continue;
            std::string subject;
            for (std::size_t i = 0; i + 1 < value.size(); i += 2)
                subject += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
            subjects.push_back(subject);
        }
    }
    return subjects;
}

// A product's own threshold in qelt.ini: its alert comes at its own count, another product's
// at the shop's.
TEST_F(HeadlessService, AProductsOwnLowStockThresholdWarnsAtItsOwnCount) {
    put(data + "/qelt.ini",
        contentOf(data + "/qelt.ini") + "StockLowThreshold=0\nProductStockLowThresholds=1ycs\t2\n");
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "K1\nK2\nK3\n").status, 0);
    ASSERT_EQ(command({"stock", "add", "2abc", "1.00"}, "L1\nL2\n").status, 0);
    auto service = startService();
    pay("1.00", "转账-1ycs|135792468");  // 2 left: 1ycs's own threshold
    pay("1.00", "转账-2abc|135792469");  // 1 left: above the shop's 0
    pay("1.00", "转账-2abc|135792470");  // none left: the shop's threshold
    ASSERT_TRUE(waitUntil([&] { return alertSubjects(mail.lines("MAIL ")).size() >= 2; }));
    // One each, in whichever order the page listed the payments of one scan.
    std::vector<std::string> subjects = alertSubjects(mail.lines("MAIL "));
    std::sort(subjects.begin(), subjects.end());
    ASSERT_EQ(subjects.size(), 2u) << testing::PrintToString(subjects);
    EXPECT_NE(subjects[0].find("库存不足：1ycs 仅剩 2 个"), std::string::npos) << subjects[0];
    EXPECT_NE(subjects[1].find("库存不足：2abc 仅剩 0 个"), std::string::npos) << subjects[1];
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
}

}  // namespace
}  // namespace qelt::test
