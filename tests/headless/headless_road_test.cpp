// The program without a window on the whole road: payments on the sandbox's record page,
// card keys mailed through its mail sink, the lists in the data folder; stopped by signals
// and killed; the seller's commands beside it. No display of any kind.
#include <signal.h>

#include "monitor/pending_sales.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/journal_file.h"
#include "records/record_columns.h"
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

using HeadlessService = HeadlessRoad;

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

// One program per data folder: a second service is refused and says why; the first one goes
// on and still takes commands.
TEST_F(HeadlessService, SecondInstanceIsRefused) {
    auto first = startService();
    ServiceProcess second(data);
    EXPECT_EQ(second.waitForExit(), 3);
    EXPECT_TRUE(second.logHas("另一个QELT程序正在使用数据文件夹"));
    const CommandRun status = command({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("运行中"), std::string::npos) << status.out;
    first->signal(SIGTERM);
    EXPECT_EQ(first->waitForExit(), 0);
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
        service->signal(SIGHUP);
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
    service->signal(SIGHUP);
    ASSERT_TRUE(service->waitForLog("设置已重新读取"));
    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 2; }));
    EXPECT_NE(contentOf(mails()[1][4]).find("Subject: Order " + trade), std::string::npos);
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitForExit(), 0);
}

}  // namespace
}  // namespace qelt::test
