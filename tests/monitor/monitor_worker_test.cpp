#include "monitor/monitor_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "delivery/pending_sales.h"
#include "platform/base/codepage.h"
#include "tests/monitor/list_host.h"
#include "tests/monitor/record_page.h"
#include "tests/monitor/scripted_pages.h"

namespace qelt {
namespace {

using test::ListHost;
using test::PageRow;

using test::CountingMail;
using test::payment;
using test::ScriptedPages;

class MonitorWorkerTest : public testing::Test {
  protected:
    MonitorWorkerTest() {
        for (int i = 0; i < 3; ++i)
            host.addProduct("1fcs", "key" + toText(i), "0.01");
    }
    void run() {
        WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
        MonitorWorker(context);
    }
    void stopAtFetch(int n) {
        pages.onFetch[n] = [this] { stop.Raise(); };
    }

    ListHost host;
    ScriptedPages pages;
    CountingMail mail;
    StopRequest stop;
};

TEST_F(MonitorWorkerTest, BaselineIsNeverDeliveredAndALaterPaymentIs) {
    pages.rows = {payment("1001", "a-1fcs|111")};
    pages.onFetch[2] = [this] {
        pages.rows.insert(pages.rows.begin(), payment("1002", "a-1fcs|222"));
    };
    stopAtFetch(3);
    run();
    EXPECT_EQ(mail.recipients, std::vector<Text>{"222@qq.com"});
    ASSERT_EQ(host.monitor.RowCount(), 1);
    EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::TradeNumber), "1002");
    EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::Status), GBK("发送成功"));
    EXPECT_EQ(host.products.RowCount(), 2);
    EXPECT_EQ(host.sold.RowCount(), 1);
}

TEST_F(MonitorWorkerTest, RecordsWithoutAnAttemptArePrunedWithRowsLoadedWithoutStatus) {
    for (const char* status : {"", "", "发送成功", ""}) {
        const int row = host.monitor.AddRow();
        host.monitor.WriteCell(row, MonitorColumn::Status, platform::utf8ToGbk(status));
    }
    pages.onFetch[2] = [this] { pages.rows = {payment("1009", "a-nothing|111")}; };
    stopAtFetch(3);
    run();
    EXPECT_TRUE(mail.recipients.empty());
    ASSERT_EQ(host.monitor.RowCount(), 1);
    EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::Status), GBK("发送成功"));
}

TEST_F(MonitorWorkerTest, ATradeNumberInsideAnEarlierOneCountsAsSeen) {
    pages.rows = {payment("10012345", "a-1fcs|111")};
    pages.onFetch[2] = [this] { pages.rows.push_back(payment("100123", "a-1fcs|222")); };
    stopAtFetch(3);
    run();
    EXPECT_TRUE(mail.recipients.empty());
}

TEST_F(MonitorWorkerTest, HistoryDeliversListedPaymentsNotInTheMonitorListOnce) {
    host.history = true;
    const int row = host.monitor.AddRow();
    host.monitor.WriteCell(row, MonitorColumn::TradeNumber, "1001");
    host.monitor.WriteCell(row, MonitorColumn::Status, GBK("发送成功"));
    pages.rows = {payment("1003", "a-1fcs|333"), payment("1002", "no separator here"),
                  payment("1001", "a-1fcs|111")};
    // Fetch 1 reads the total (3 records: one pass), fetch 2 is the pass, fetch 3 the baseline,
    // fetch 4 the first poll.
    stopAtFetch(5);
    run();
    EXPECT_EQ(mail.recipients, std::vector<Text>{"333@qq.com"});
    EXPECT_EQ(pages.fetches, 5);
}

TEST_F(MonitorWorkerTest, HistoryPassCountFollowsTheTotal) {
    struct Case {
        const char* page;
        int passes;
    } cases[] = {{"", 1},
                 {"共 5 条", 1},
                 {"第1页，共20条，共 19 条", 1},
                 {"条，共 20 条", 2},
                 {"条，共 39 条", 2},
                 {"条，共 40 条", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(HistoryPassCount(platform::utf8ToGbk(c.page)), c.passes) << c.page;
}

TEST_F(MonitorWorkerTest, AStopDuringTheWaitEndsWithoutAnotherFetch) {
    pages.rows = {payment("1001", "a-1fcs|111")};
    WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 3};  // an hour's wait
    std::thread worker([&] { MonitorWorker(context); });
    while (pages.fetches < 2)
        std::this_thread::yield();
    stop.Raise();
    worker.join();
    EXPECT_EQ(pages.fetches, 2);
}

TEST(MonitorWorkerBaseline, AFailedFetchIsNoBaselineTheNextGoodOneIs) {
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        ListHost host;
        host.addProduct("1fcs", "key", "0.01");
        ScriptedPages pages;
        pages.rows = {payment("1001", "a-1fcs|111")};  // listed before monitoring started
        for (int n = 1; n <= failures; ++n)
            pages.failing.insert(n);
        // The baseline comes with fetch failures + 1; the scan after it sees a new payment.
        pages.onFetch[failures + 2] = [&] {
            pages.rows.insert(pages.rows.begin(), payment("1002", "a-1fcs|222"));
        };
        StopRequest stop;
        pages.onFetch[failures + 3] = [&] { stop.Raise(); };
        CountingMail mail;
        WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
        MonitorWorker(context);
        EXPECT_EQ(mail.recipients, std::vector<Text>{"222@qq.com"});
    }
}

// A delivery cut short after its mail went out, and a start with the history option: the
// payment is listed again, the monitor file may lack its row, and the stock holds another key
// just like the one mailed.
TEST_F(MonitorWorkerTest, AHistoryStartAfterADeliveryCutShortMailsNothingAgain) {
    struct Case {
        const char* what;
        bool killedDuringTheMail;  // else: the files could not be written, the journal could
        const char* status;
    } cases[] = {{"killed while the mail was answered", true, "发送中"},
                 {"a disk with room for the journal alone", false, "发送成功"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListHost before;
        before.addProduct("1fcs", "same", "0.01");
        before.addProduct("1fcs", "same", "0.01");
        CountingMail first;
        ScriptedPages pages;
        StopRequest stop;
        pages.onFetch[2] = [&] { pages.rows = {payment("1001", "a-1fcs|111")}; };
        pages.onFetch[3] = [&] { stop.Raise(); };
        before.savesFail = true;  // the files never saw this delivery
        WorkerContext context{before, pages, first, "@qq.com", stop, {}, 1, 0};
        MonitorWorker(context);
        // A kill while the mail was answered left the sale's entry alone in the journal.
        std::vector<JournalEntry> journal = c.killedDuringTheMail
                                                ? std::vector<JournalEntry>{before.journal.front()}
                                                : before.journal;
        ASSERT_EQ(first.recipients.size(), 1u);

        // The next start: the files as they were before the delivery, the ledger's file,
        // the journal settled.
        ListHost after;
        after.addProduct("1fcs", "same", "0.01");
        after.addProduct("1fcs", "same", "0.01");
        after.restartLedger(before.Ledger().Path());
        NoteJournalSales(journal, after.Ledger());
        SettleInterruptedSales(journal, after.monitor, after.products, after.sold);
        after.history = true;
        ScriptedPages again;
        StopRequest stopAgain;
        again.rows = {payment("1001", "a-1fcs|111")};
        again.onFetch[5] = [&] { stopAgain.Raise(); };  // total, pass, baseline, scan
        CountingMail second;
        WorkerContext restarted{after, again, second, "@qq.com", stopAgain, {}, 1, 0};
        MonitorWorker(restarted);

        EXPECT_TRUE(second.recipients.empty());
        EXPECT_EQ(after.products.RowCount(), 1);
        ASSERT_EQ(after.monitor.RowCount(), 1);
        EXPECT_EQ(after.monitor.ReadCell(0, MonitorColumn::TradeNumber), "1001");
        EXPECT_EQ(after.monitor.ReadCell(0, MonitorColumn::Memo), "a-1fcs|111");
        EXPECT_EQ(after.monitor.ReadCell(0, MonitorColumn::Status), platform::utf8ToGbk(c.status));
    }
}

// The seller clears the monitor list and edits the sold row's trade number; a start with the
// history option lists the payment again.
TEST_F(MonitorWorkerTest, AClearedMonitorListAndAHistoryStartMailNothingAgain) {
    pages.onFetch[2] = [this] { pages.rows = {payment("1001", "a-1fcs|111")}; };
    stopAtFetch(3);
    run();
    ASSERT_EQ(mail.recipients.size(), 1u);
    host.monitor.ClearRows();
    host.sold.WriteCell(0, SoldColumn::TradeNumber, "edited");
    host.restartLedger(host.Ledger().Path());

    host.history = true;
    StopRequest stopAgain;
    pages.fetches = 0;
    pages.onFetch = {{5, [&] { stopAgain.Raise(); }}};  // total, pass, baseline, scan
    WorkerContext context{host, pages, mail, "@qq.com", stopAgain, {}, 1, 0};
    MonitorWorker(context);
    EXPECT_EQ(mail.recipients.size(), 1u);
    EXPECT_EQ(host.products.RowCount(), 2);
    // The payment's row is back, showing the first mail.
    ASSERT_EQ(host.monitor.RowCount(), 1);
    EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::Status), GBK("发送成功"));
}

// Each step waits for the window's thread, which serves the seller between two: a new payment
// of a scan costs one step before its mail and one after it, whatever becomes of it.
TEST_F(MonitorWorkerTest, APaymentOfAScanTakesAtMostTwoStepsOnTheWindowsThread) {
    struct Case {
        const char* what;
        const char* memo;
        MailOutcome outcome;
        bool decidedBefore;  // the ledger knows the trade
        std::size_t mails;
        int steps;
    } cases[] = {{"mailed", "a-1fcs|222", MailOutcome::Sent, false, 1, 2},
                 {"refused", "a-1fcs|222", MailOutcome::Refused, false, 1, 2},
                 {"not matched", "a-zzzz|222", MailOutcome::Sent, false, 0, 1},
                 {"decided before", "a-1fcs|222", MailOutcome::Sent, true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListHost host;
        host.addProduct("1fcs", "key", "0.01");
        if (c.decidedBefore) host.Ledger().Note("1002", TradeMail::Sent);
        ScriptedPages pages;
        pages.rows = {payment("1001", "a-1fcs|111")};
        CountingMail mail;
        mail.result = {c.outcome, {}};
        StopRequest stop;
        // The baseline, a scan that prunes and walks the retries, a scan that does nothing, the
        // scan of the payment, the stop.
        std::map<int, int> stepsAt;
        pages.onFetch[3] = [&] { stepsAt[3] = host.steps; };
        pages.onFetch[4] = [&] {
            stepsAt[4] = host.steps;
            pages.rows.insert(pages.rows.begin(), payment("1002", c.memo));
        };
        pages.onFetch[5] = [&] {
            stepsAt[5] = host.steps;
            stop.Raise();
        };
        WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
        context.clock = [] { return std::int64_t{1'800'000'000}; };  // no retry walk comes due
        MonitorWorker(context);
        ASSERT_EQ(pages.fetches, 5);
        EXPECT_EQ(mail.recipients.size(), c.mails);
        EXPECT_EQ((stepsAt[5] - stepsAt[4]) - (stepsAt[4] - stepsAt[3]), c.steps);
    }
}

// What the seller sees of the monitor list: "+" a row added, "-" rows removed, "0" a status.
class ListEvents final : public RecordListObserver {
  public:
    void rowsAboutToBeInserted(int, int) override {}
    void rowsInserted() override { log += '+'; }
    void rowsAboutToBeRemoved(int, int) override {}
    void rowsRemoved() override { log += '-'; }
    void cellsChanged(int, int, int first, int) override {
        if (first == MonitorColumn::Status) log += '0';
    }
    void aboutToReset() override {}
    void reset() override { log += '-'; }
    std::string log;
};

// A long page, most of it seen before: new payments among the old ones, some the stock has a
// key for, some not, one that is part of an older trade number, one listed twice.
class LongPageTest : public MonitorWorkerTest {
  protected:
    LongPageTest() {
        host.products.ClearRows();
        for (int i = 0; i < kKeys; ++i)
            host.addProduct("1fcs", "key" + toText(i), "0.01");
        // Loaded from the file: two rows without status around one with.
        for (const char* status : {"", "发送成功", ""}) {
            const int row = host.monitor.AddRow();
            host.monitor.WriteCell(row, MonitorColumn::TradeNumber, "OLD" + toText(row));
            host.monitor.WriteCell(row, MonitorColumn::Status, platform::utf8ToGbk(status));
        }
        host.monitor.SetObserver(&events);
    }
    ~LongPageTest() override { host.monitor.SetObserver(nullptr); }
    static Text old(int i) { return "2015022321001004" + toText(100000 + i); }
    static Text fresh(int k) { return "2015022321001005" + toText(100000 + k); }

    static constexpr int kOld = 3000;
    static constexpr int kNew = 400;
    static constexpr int kKeys = 150;
    ListEvents events;
};

TEST_F(LongPageTest, GivesTheRowsMailsAndPrunesOfOneRecordAtATime) {
    for (int i = 0; i < kOld; ++i)
        pages.rows.push_back(payment(old(i).c_str(), "a-1fcs|1"));
    pages.onFetch[2] = [this] {
        std::vector<PageRow> page;
        int k = 0;
        for (int i = 0; i < kOld; ++i) {
            if (i % 7 == 3 && k < kNew) {
                const bool named = k % 2 == 0;  // the stock holds keys for these
                page.push_back(payment(fresh(k).c_str(), named ? "a-1fcs|2" : "a-zzzz|2"));
                ++k;
            }
            page.push_back(pages.rows[static_cast<std::size_t>(i)]);
        }
        page.insert(page.begin() + 10, payment(old(7).substr(0, 20).c_str(), "a-1fcs|3"));
        page.insert(page.begin() + 20, page[3]);  // the first new payment again
        pages.rows = page;
    };
    stopAtFetch(3);
    run();

    // Page order, as long as the stock lasts; a payment without a key leaves no row.
    std::vector<Text> mailed;
    for (int k = 0; k < kNew && static_cast<int>(mailed.size()) < kKeys; k += 2)
        mailed.push_back("2@qq.com");
    EXPECT_EQ(mail.recipients, mailed);
    ASSERT_EQ(host.monitor.RowCount(), 1 + kKeys);
    EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::TradeNumber), "OLD1");
    for (int row = 1; row <= kKeys; ++row) {
        EXPECT_EQ(host.monitor.ReadCell(row, MonitorColumn::TradeNumber), fresh(2 * (row - 1)));
        EXPECT_EQ(host.monitor.ReadCell(row, MonitorColumn::Status), GBK("发送成功"));
    }
    EXPECT_EQ(host.products.RowCount(), 0);
    EXPECT_EQ(host.sold.RowCount(), kKeys);
    // The loaded rows without status go at the first record; each new payment's row comes,
    // then its status (being sent, then sent) or its removal.
    std::string expected = "--";
    for (int k = 0; k < kNew; ++k)
        expected += k % 2 == 0 && k / 2 < kKeys ? "+00" : "+-";
    EXPECT_EQ(events.log, expected);
}

TEST_F(LongPageTest, AHistoryPassDeliversWhatTheListLacksOnce) {
    host.history = true;
    for (int i = 0; i < kOld; ++i) {
        const int row = host.monitor.AddRow();
        host.monitor.WriteCell(row, MonitorColumn::TradeNumber, old(i));
        host.monitor.WriteCell(row, MonitorColumn::Status, GBK("发送成功"));
    }
    events.log.clear();
    for (int i = 0; i < kOld; ++i) {
        if (i % 7 == 3) {
            const int k = i / 7;
            const bool separated = k % 3 != 2;  // without a separator: left alone, no row
            pages.rows.push_back(
                payment(fresh(k).c_str(), separated ? (k % 3 ? "a-zzzz|4" : "a-1fcs|4") : "a"));
        }
        pages.rows.push_back(payment(old(i).c_str(), "a-1fcs|1"));
    }
    pages.rows.insert(pages.rows.begin() + 30, pages.rows[3]);  // the first new one again
    // The total (a pass for every 20 records), two passes; the stop comes in the third.
    stopAtFetch(4);
    run();

    std::vector<Text> mailed;
    std::string expected = "--";  // the loaded rows without status, at the first record
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < (kOld + 3) / 7; ++k) {
            if (k % 3 == 2) continue;
            if (k % 3 == 0 && pass == 0 && static_cast<int>(mailed.size()) < kKeys) {
                mailed.push_back("4@qq.com");
                expected += "+00";
            } else if (k % 3 == 1) {
                // Nothing was attempted, so no row holds it: the next pass tries again.
                expected += "+-";
            }
        }
    }
    EXPECT_EQ(mail.recipients, mailed);
    EXPECT_EQ(events.log, expected);
    EXPECT_EQ(host.monitor.RowCount(), 1 + kOld + static_cast<int>(mailed.size()));
}

// Each wait between two scans is the 10 seconds and a random part of the setting on top, drawn
// anew each time; 0 turns it off. The waits are the worker's own, handed to a stand-in.
TEST(ScanWaits, AreAtLeastTheTenSecondsAndVaryByAtMostTheSettingWhichZeroTurnsOff) {
    for (const int jitterMs : {3000, 0}) {
        ListHost host;
        ScriptedPages pages;
        CountingMail mail;
        StopRequest stop;
        pages.onFetch[40] = [&] { stop.Raise(); };
        WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 10, 1};
        context.pollJitterMs = jitterMs;
        std::vector<std::chrono::milliseconds> waits;
        context.waitBetweenScans = [&](std::chrono::milliseconds wait) {
            waits.push_back(wait);
            return !stop.Raised();
        };
        MonitorWorker(context);
        ASSERT_GE(waits.size(), 30u) << jitterMs;
        const auto [shortest, longest] = std::minmax_element(waits.begin(), waits.end());
        EXPECT_GE(*shortest, std::chrono::seconds(10)) << jitterMs;
        EXPECT_LE(*longest, std::chrono::seconds(10) + std::chrono::milliseconds(jitterMs));
        if (jitterMs > 0) {
            EXPECT_LT(*shortest, *longest);
            // Spread over the range, not bunched at one end.
            EXPECT_GT(*longest - *shortest, std::chrono::milliseconds(jitterMs / 2));
        } else {
            EXPECT_EQ(*longest, std::chrono::seconds(10));
        }
    }
}

TEST(PacedWait, ReturnsAtOnceWhenStoppedAndTrueWhenTheTimePassed) {
    StopRequest stop;
    EXPECT_TRUE(PacedWait(1, 0, stop));
    std::thread raiser([&] { stop.Raise(); });
    EXPECT_FALSE(PacedWait(1, 3, stop));
    raiser.join();
    EXPECT_FALSE(PacedWait(1, 0, stop));
}

}  // namespace
}  // namespace qelt
