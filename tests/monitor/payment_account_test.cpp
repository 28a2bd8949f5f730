// Every payment the record page showed ends mailed once or in 待处理 with its reason, whatever
// came between two reads: a restart, a stop in mid-scan, the history pass, an upgrade, a lost
// journal; and the payments the page counted but never listed are told.
#include <gtest/gtest.h>

#include "health/shop_health.h"
#include "monitor/monitor_worker.h"
#include "page/unread_payments.h"
#include "records/journal_file.h"
#include "tests/monitor/list_host.h"
#include "tests/monitor/scripted_pages.h"
#include "tests/support/temp_folder.h"
#include "unserved/unserved_rows.h"

namespace qelt {
namespace {

using test::CountingMail;
using test::ListHost;
using test::payment;
using test::ScriptedPages;

Text reasonOf(const RecordList& unserved, const char* trade) {
    const int row = FindAnyUnserved(unserved, trade);
    return row < 0 ? Text() : Text(unserved.ReadCell(row, UnservedColumn::Reason));
}

class AccountTest : public testing::Test {
  protected:
    AccountTest() {
        for (int i = 0; i < 5; ++i)
            host.addProduct("1fcs", "key" + toText(i), "0.01");
    }
    // One start of monitoring, stopped as the stopAt-th fetch of this run comes. The ledger is
    // read from its file first, as a start of the program does.
    void run(int stopAt, MissedPayments missed = MissedPayments::FollowHistoryOption) {
        host.restartLedger(host.Ledger().Path());
        StopRequest stop;
        pages.fetches = 0;
        pages.onFetch[stopAt] = [&] { stop.Raise(); };
        WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
        context.missed = missed;
        context.health = health;
        MonitorWorker(context);
        pages.onFetch.clear();
    }

    ListHost host;
    ScriptedPages pages;
    CountingMail mail;
    ShopHealth* health = nullptr;
};

// A payment the last run did not decide, made while monitoring was off or left by a stop in
// the middle of a scan, is delivered by the next start, or listed for the seller by the
// window's start without the history option; never taken as listed before, never mailed
// twice.
TEST_F(AccountTest, ARestartDecidesWhatNoRunDecided) {
    struct Case {
        const char* what;
        bool stoppedInMidScan;  // else: paid while monitoring was off
        bool history;
        MissedPayments missed;
        bool mailed;
    } cases[] = {
        {"paid while off, window", false, false, MissedPayments::FollowHistoryOption, false},
        {"paid while off, window with history", false, true, MissedPayments::FollowHistoryOption,
         true},
        {"paid while off, service", false, false, MissedPayments::Deliver, true},
        {"paid while off, service with the window's rule", false, false, MissedPayments::List,
         false},
        {"a stop in mid-scan, window", true, false, MissedPayments::FollowHistoryOption, false},
        {"a stop in mid-scan, window with history", true, true, MissedPayments::FollowHistoryOption,
         true},
        {"a stop in mid-scan, service", true, false, MissedPayments::Deliver, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListHost fresh;
        for (int i = 0; i < 5; ++i)
            fresh.addProduct("1fcs", "key" + toText(i), "0.01");
        CountingMail freshMail;
        ScriptedPages freshPages;
        std::swap(host.products, fresh.products);
        host.monitor.ClearRows();
        host.unserved.ClearRows();
        host.sold.ClearRows();
        host.journal.clear();
        host.restartLedger(fresh.folder.file("ledger"));
        mail.recipients.clear();
        pages.rows = {payment("1001", "a-1fcs|111")};
        host.history = false;

        StopRequest stop;
        if (c.stoppedInMidScan) {
            // Two payments in one scan, and a stop while the first mail is answered.
            pages.onFetch[2] = [&] {
                pages.rows.insert(pages.rows.begin(),
                                  {payment("1003", "a-1fcs|333"), payment("1002", "a-1fcs|222")});
            };
            mail.onSend = [&] { stop.Raise(); };
            pages.fetches = 0;
            WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
            MonitorWorker(context);
            mail.onSend = nullptr;
            ASSERT_EQ(mail.recipients, std::vector<Text>{"333@qq.com"});
        } else {
            run(2);
            pages.rows.insert(pages.rows.begin(), payment("1002", "a-1fcs|222"));
        }
        host.history = c.history;
        run(c.history ? 5 : 3, c.missed);
        run(c.history ? 5 : 3, c.missed);  // and once more: nothing twice

        std::vector<Text> expected;
        if (c.stoppedInMidScan) expected.push_back("333@qq.com");
        if (c.mailed) expected.push_back("222@qq.com");
        EXPECT_EQ(mail.recipients, expected);
        EXPECT_EQ(reasonOf(host.unserved, "1002"), c.mailed ? Text() : GBK("监控停止期间的付款"));
        EXPECT_EQ(reasonOf(host.unserved, "1001"), Text());  // listed before the first start
    }
}

// The history pass and the first read are two fetches: a payment that comes between them is
// a new one, not one listed before.
TEST_F(AccountTest, APaymentThatComesDuringTheHistoryPassIsDelivered) {
    host.history = true;
    pages.rows = {payment("1001", "a-1fcs|111")};
    // Fetch 1 reads the total, fetch 2 is the pass, fetch 3 the first read.
    pages.onFetch[3] = [&] {
        pages.rows.insert(pages.rows.begin(), payment("1002", "a-1fcs|222"));
    };
    host.restartLedger(host.Ledger().Path());
    StopRequest stop;
    pages.onFetch[5] = [&] { stop.Raise(); };
    WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
    MonitorWorker(context);
    EXPECT_EQ(mail.recipients, (std::vector<Text>{"111@qq.com", "222@qq.com"}));
}

// A folder of a version before the account: what the page lists at the first start counts as
// listed before, also with the history option; what comes later is new.
TEST_F(AccountTest, AnUpgradeMailsNothingOld) {
    ASSERT_TRUE(JournalFile(host.Ledger().Path()).Append({"0999", "sent"}));
    pages.rows = {payment("1001", "a-1fcs|111"), payment("0999", "a-1fcs|999")};
    host.history = true;
    run(5);
    EXPECT_TRUE(mail.recipients.empty());
    pages.rows.insert(pages.rows.begin(), payment("1002", "a-1fcs|222"));
    run(5);
    EXPECT_EQ(mail.recipients, std::vector<Text>{"222@qq.com"});
}

// A kill while the mail is answered, and the journal lost with it: the ledger claimed the
// trade before the mail, so no start mails it again.
TEST_F(AccountTest, ALostJournalAfterACrashInMidMailMailsNothingAgain) {
    pages.rows = {};
    run(2);
    host.savesFail = true;  // killed before any file took the sale
    StopRequest stop;
    mail.onSend = [&] { stop.Raise(); };
    pages.fetches = 0;
    pages.onFetch[2] = [&] { pages.rows = {payment("1002", "a-1fcs|222")}; };
    WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
    MonitorWorker(context);
    mail.onSend = nullptr;
    ASSERT_EQ(mail.recipients.size(), 1u);

    // The next start: the lists as before the sale, no journal.
    host.savesFail = false;
    host.journal.clear();
    host.sold.ClearRows();
    host.monitor.ClearRows();
    host.addProduct("1fcs", "key0", "0.01");
    host.history = true;
    run(5, MissedPayments::Deliver);
    EXPECT_EQ(mail.recipients.size(), 1u);
}

// Another program on the folder (the lock beaten) claimed the trade first: no mail from this
// one, the key back in stock.
TEST_F(AccountTest, ATradeAnotherProgramClaimedGetsNoMailHere) {
    run(2);
    TradeLedger other(host.Ledger().Path());
    ASSERT_EQ(other.Load(), LedgerLoad::Read);
    // Claimed after this program read the ledger, as the payment comes.
    pages.onFetch[2] = [&] {
        ASSERT_EQ(other.Claim("1002"), LedgerClaim::Claimed);
        pages.rows = {payment("1002", "a-1fcs|222")};
    };
    run(4);
    EXPECT_TRUE(mail.recipients.empty());
    EXPECT_EQ(host.products.RowCount(), 5);
    EXPECT_EQ(host.sold.RowCount(), 0);
}

// A record whose memo holds markup is not delivered, and not lost either: a 待处理 row with its
// trade number and the memo as text.
TEST_F(AccountTest, AMemoWithMarkupIsListedNotLost) {
    pages.onFetch[2] = [&] { pages.rows = {payment("1002", "a-1fcs|<b>111</b>")}; };
    run(4);
    EXPECT_TRUE(mail.recipients.empty());
    const int row = FindOpenUnserved(host.unserved, "1002");
    ASSERT_GE(row, 0);
    EXPECT_EQ(host.unserved.ReadCell(row, UnservedColumn::Reason), GBK("备注无法识别"));
    EXPECT_EQ(host.unserved.ReadCell(row, UnservedColumn::Detail), GBK("备注含有无法识别的字符"));
    EXPECT_EQ(host.unserved.ReadCell(row, UnservedColumn::Memo), "a-1fcs|<b>111</b>");
}

// More payments between two reads than the page lists: the growth of "共 N 条" beyond the
// rows newly listed is told, in a run and across a restart.
TEST_F(AccountTest, PaymentsBeyondOnePageAreCountedAndTold) {
    ShopHealth shop;
    health = &shop;
    std::vector<UnreadEvent> told;
    shop.OnUnread([&](const UnreadEvent& event) { told.push_back(event); });
    pages.rows = {payment("1001", "a-none|111")};
    pages.onFetch[2] = [&] {
        // 40 payments came: the page lists the newest 20 of them.
        std::vector<test::PageRow> rows;
        for (int i = 0; i < 20; ++i)
            rows.push_back(payment(("20" + std::to_string(10 + i)).c_str(), "a-none|222"));
        pages.rows = rows;
        pages.total = "41";
    };
    run(4);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].count, 20);
    EXPECT_NE(shop.Now().unread.find(GBK("有 20 笔付款未能读取")), Text::npos);

    // Down meanwhile: 30 more came, none of them listed any longer... the page shows 20 new.
    std::vector<test::PageRow> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(payment(("30" + std::to_string(10 + i)).c_str(), "a-none|333"));
    pages.rows = rows;
    pages.total = "71";
    run(2);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].count, 10);
}

}  // namespace
}  // namespace qelt

namespace qelt {
namespace {

// A read the program was killed after, before it decided what the read listed: its rows,
// gone from the page by the next start's read, are counted as unread, never taken as read.
TEST(UnreadWatch, AReadNotDecidedLeavesItsRowsUnreadForTheNextStart) {
    test::TempFolder folder;
    const Text file = folder.file("record-page.state");
    Text since;
    {
        UnreadWatch watch(file);
        EXPECT_EQ(watch.Observe(1, {"1001"}, "t1", since), 0);
        watch.Commit();
        // Two payments came and were listed, then the kill.
        EXPECT_EQ(watch.Observe(3, {"1003", "1002", "1001"}, "t2", since), 0);
    }
    UnreadWatch restarted(file);
    // 22 more since: the page lists the newest 20, none of the two.
    std::vector<Text> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(toText(2000 + i));
    EXPECT_EQ(restarted.Observe(25, rows, "t3", since), 4);
    EXPECT_EQ(since, "t1");
}

}  // namespace
}  // namespace qelt
