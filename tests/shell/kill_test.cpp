// Kills the program with SIGKILL at random moments of the whole road (during a fetch, while a
// mail is sent, between the mail and the writes, during a seller's add, during a retry of a
// refused mail or a delivery of stock added for waiting payments), and in some rounds while the
// mail server holds back its answer to a mail it has taken, or to two at once over two sessions
// (the sales are in the journal, the record files do not show them yet) or refuses the next mail
// (the payment waits in 待处理 for its retry, made due at the next start); restarts it with the
// history option, and checks after every restart: the files load; no card key is both in stock and
// sold, or sold twice; no trade number got two mails, no key went to two buyers; every key the
// seller added is in stock or sold. At the end, after a last start has listed every payment again:
// each payment was mailed or has its 待处理 row, and none that was mailed has an open row but
// 待确认.
//
// Some payments are for a product the seller adds only now and then, so they wait in 待处理
// ("库存不足") until a restock or a restart's history pass serves them.
//
// The program runs in a child process: this test binary started again with the child's
// filter. QELT_KILL_ROUNDS sets the number of kills (a few in the normal run; tools/kill-run
// runs many and prints the figures).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "delivery/pending_sales.h"
#include "monitor/unserved_service.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/qt/message_box_recorder.h"
#include "platform/qt/qt_text.h"
#include "records/record_file.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "tests/monitor/store_host.h"
#include "tests/shell/program_child.h"
#include "tests/shell/road_fixture.h"
#include "tests/shell/window_fixture.h"
#include "unserved/unserved_rows.h"
#include "web/web_request.h"

namespace qelt::test {
namespace {

constexpr const char* kChildVariable = "QELT_KILL_CHILD_SETTINGS";

// The program as a seller runs it: signed in, monitoring with the history option (so every
// restart looks at the payments already listed), adding a card key every few moments.
TEST(KillChild, RunsTheProgram) {
    const std::optional<Settings> given = ChildSettings(kChildVariable);
    if (!given) GTEST_SKIP() << "runs only as the kill test's child";
    SignedInProgram program(*given);
    Application& app = program.app;
    app.Window().HistoryCheckBox()->setChecked(true);
    app.Window().StartButton()->click();

    auto* identifier = app.Window().findChild<QLineEdit*>(QStringLiteral("编辑框6"));
    auto* content = app.Window().findChild<QPlainTextEdit*>(QStringLiteral("编辑框3"));
    auto* add = app.Window().findChild<QAbstractButton*>(QStringLiteral("按钮_添加"));
    ASSERT_TRUE(identifier && content && add);
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (int n = 0;; ++n) {
        const std::string key = "K" + std::to_string(getpid()) + "-" + std::to_string(n);
        // One key in four for the product the waiting payments are for.
        identifier->setText(n % 4 == 3 ? QStringLiteral("3fcs") : QStringLiteral("1fcs"));
        content->setPlainText(QString::fromStdString(key));
        add->click();
        // The add has written the product file by now.
        std::cout << "ADDED " << key << std::endl;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(100 + random() % 400);
        while (std::chrono::steady_clock::now() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

struct Lists {
    RecordList monitor{kMonitorListColumns};
    RecordList products{kProductListColumns};
    RecordList sold{kSoldListColumns};
    RecordList unserved{kUnservedListColumns};
};

class KillTest : public RoadTest {
  protected:
    // Starts the program in a child process; its output goes to a file.
    pid_t startChild(int round) {
        const std::string config = temp.file("child.ini");
        Settings child = settings;
        child.Set("DataFolder", temp.path() + "/data");
        WriteChildSettings(config, child);
        childOutput = temp.file("child-" + std::to_string(round) + ".log");
        return StartChild("KillChild.RunsTheProgram", kChildVariable, config, childOutput).pid;
    }

    std::vector<std::string> keysAdded() {
        std::vector<std::string> keys;
        for (int round = 0; round < rounds; ++round) {
            std::ifstream in(temp.file("child-" + std::to_string(round) + ".log"));
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("ADDED ", 0) == 0) keys.push_back(line.substr(6));
            }
        }
        return keys;
    }

    // The files as the next start sees them; a line of a wrong shape is a fault.
    Lists load() {
        Lists lists;
        const std::string data = temp.path() + "/data";
        struct File {
            RecordList& list;
            const Text& name;
            int fields;
        } files[] = {{lists.monitor, MonitorRecordFileName(), kMonitorListColumns},
                     {lists.products, ProductRecordFileName(), kProductListColumns},
                     {lists.sold, SoldRecordFileName(), kSoldListColumns},
                     {lists.unserved, UnservedRecordFileName(), kUnservedListColumns}};
        for (auto& f : files) {
            const Text content = bytesToText(readFile(RecordFilePath(data, f.name)));
            EXPECT_TRUE(content.empty() || content.ends_with("\r\n")) << f.name;
            LoadRecordFile(f.list, RecordFilePath(data, f.name));
            for (const Text& line : splitText(content, "\r\n")) {
                EXPECT_EQ(static_cast<int>(splitText(line + "\r\n", "----").size()), f.fields)
                    << line;
            }
        }
        // What the next start does first: the journal's sales settled into the lists.
        std::vector<JournalEntry> journal = RecordStore(data, {}).Journal().Read();
        SettleInterruptedSales(journal, lists.monitor, lists.products, lists.sold);
        return lists;
    }

    // The refused mails' next tries are due at the next start, as if the program had been
    // down for their wait: so the rounds kill retries too, without waiting minutes.
    void makeRetriesDue() {
        const Text path = RecordFilePath(temp.path() + "/data", UnservedRecordFileName());
        RecordList unserved(kUnservedListColumns);
        ASSERT_TRUE(LoadRecordFile(unserved, path));
        bool changed = false;
        for (int row = 0; row < unserved.RowCount(); ++row) {
            if (unserved.ReadCell(row, UnservedColumn::NextTry).empty()) continue;
            unserved.WriteCell(row, UnservedColumn::NextTry, "2000-01-01 00:00:00");
            changed = true;
        }
        if (changed) {
            ASSERT_TRUE(SaveRecordFile(unserved, path));
        }
    }

    // The lists as the next start has them once its first worker has begun: the journal in
    // the ledger and the lists, the 待处理 rows brought in line with the ledger.
    RecordList startedUnserved() {
        test::StoreHost host(temp.path() + "/data", /*historyChecked=*/true);
        std::vector<JournalEntry> journal = host.store.Journal().Read();
        NoteJournalSales(journal, host.store.Ledger());
        SettleInterruptedSales(journal, host.store.List(ListKind::Monitor),
                               host.store.List(ListKind::Products),
                               host.store.List(ListKind::Sold));
        struct NoPage : PageSource {
            FetchedPage Fetch(const StopRequest&) override { return {}; }
        } page;
        struct NoMail : MailSender {
            MailResult Send(const Text&, const Text&, const Text&, const Text&) override {
                return {MailOutcome::Refused, "none"};
            }
        } noMail;
        StopRequest stop;
        WorkerContext context{host, page, noMail, "@qq.com", stop, {}};
        ReconcileUnserved(context);
        host.store.WaitForWrites();
        return std::move(host.store.List(ListKind::Unserved));
    }

    std::string childOutput;
    int rounds = 0;
};

TEST_F(KillTest, NoKillLosesAKeyOrMailsOneTwice) {
    const char* wanted = std::getenv("QELT_KILL_ROUNDS");
    const int kills = wanted ? std::max(1, std::atoi(wanted)) : 4;
    // The test's own waits end well before ctest's timeout for it (120 s, cmake/QeltTesting),
    // so that a payment lost fails with the figures below, not as a timeout: the rounds by
    // 60 s, the last start's wait by 90 s. tools/kill-run has no such timeout.
    // Every payment on one page: they come every 200 to 600 ms, faster than the window's
    // 10-second scans can read twenty at a time, and a payment that scrolls past the page is
    // counted and told as unread (the account tests), not read; what a kill does is judged here.
    ASSERT_EQ(web.command("page-size 0").rfind("OK", 0), 0u);
    const auto begun = std::chrono::steady_clock::now();
    const auto roundsEnd =
        begun + (wanted ? std::chrono::seconds(25 * kills + 60) : std::chrono::seconds(60));
    const auto waitsEnd = roundsEnd + std::chrono::seconds(30);
    std::mt19937 random(std::random_device{}());
    int paid = 0, heldKills = 0, twoHeldKills = 0, losses = 0;
    std::vector<std::string> trades;
    for (; rounds < kills; ++rounds) {
        const pid_t child = startChild(rounds);
        ASSERT_GT(child, 0);
        // One round in three ends while the answer to a mail is held back, as soon as the
        // mail is in, and in half of those while two are: the second went out over another
        // session while the first waited. The others end at a random moment. In one round in
        // four the next mail is refused, and its payment waits for a retry. Payments keep
        // coming meanwhile, one in four for the product added only now and then.
        const bool hold = random() % 3 == 0;
        const std::size_t holds = hold ? 1 + random() % 2 : 0;
        const std::size_t held = mail.lines("HELD ").size();
        if (hold) {
            ASSERT_EQ(mail.command("hold-next " + std::to_string(holds)).rfind("OK", 0), 0u);
        }
        if (random() % 4 == 0) {
            ASSERT_EQ(mail.command("refuse-next 1").rfind("OK", 0), 0u);
        }
        const auto until = std::min(
            roundsEnd, std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(hold ? 20000 : 800 + random() % 2500));
        while (std::chrono::steady_clock::now() < until) {
            if (hold && mail.lines("HELD ").size() >= held + holds) break;
            const int n = paid++;
            trades.push_back(pay("0.01", std::string(n % 4 == 1 ? "转账-3fcs|" : "转账-1fcs|") +
                                             std::to_string(100000 + n)));
            // About as often as the seller adds keys, so that the stock seldom runs dry and the
            // retries find a key to mail.
            std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 400));
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        if (hold) {
            const std::size_t heldNow = mail.lines("HELD ").size() - held;
            heldKills += heldNow > 0;
            twoHeldKills += heldNow > 1;
            ASSERT_EQ(mail.command("hold-next 0").rfind("OK", 0), 0u);
        }

        const Lists lists = load();
        std::set<Text> stock, sold;
        for (int row = 0; row < lists.products.RowCount(); ++row)
            stock.emplace(lists.products.ReadCell(row, ProductColumn::Content));
        for (int row = 0; row < lists.sold.RowCount(); ++row) {
            const Text key(lists.sold.ReadCell(row, SoldColumn::Content));
            EXPECT_TRUE(sold.insert(key).second) << "sold twice: " << key;
            EXPECT_EQ(stock.count(key), 0u) << "in stock and sold: " << key;
        }
        losses = 0;
        for (const std::string& key : keysAdded()) {
            if (!stock.count(key) && !sold.count(key)) ++losses;
        }
        EXPECT_EQ(losses, 0) << "after kill " << rounds + 1;
        makeRetriesDue();
    }

    // A last start lists every payment again (the history option); it ends once each payment
    // has been mailed or has a 待处理 row in the file, and is killed too.
    const pid_t last = startChild(rounds);
    ASSERT_GT(last, 0);
    std::string leftTrades;
    const auto accounted = [&] {
        mail.drain();
        std::set<std::string> mailed;
        for (const auto& m : mails())
            mailed.insert(m[3]);
        RecordList unserved(kUnservedListColumns);
        LoadRecordFile(unserved, RecordFilePath(temp.path() + "/data", UnservedRecordFileName()));
        int left = 0;
        leftTrades.clear();
        for (const std::string& trade : trades) {
            if (mailed.count(trade) || unserved.FindRow(UnservedColumn::TradeNumber, trade) >= 0)
                continue;
            ++left;
            leftTrades += " " + trade;
        }
        return left;
    };
    const auto until =
        std::min(waitsEnd, std::chrono::steady_clock::now() + std::chrono::seconds(120));
    while (accounted() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(last, SIGKILL);
    waitpid(last, nullptr, 0);
    ++rounds;
    const int lost = accounted();
    EXPECT_EQ(lost, 0) << "payments neither mailed nor in 待处理:" << leftTrades;

    mail.drain();
    std::map<std::string, std::set<std::string>> keysOfTrade, tradesOfKey;
    std::map<std::string, int> mailsOfTrade;
    for (const auto& m : mails()) {
        const std::string key = m.size() > 5 ? m[5] : "-";
        ++mailsOfTrade[m[3]];
        keysOfTrade[m[3]].insert(key);
        tradesOfKey[key].insert(m[3]);
    }
    int mailedTwice = 0, twoKeys = 0, twoBuyers = 0;
    for (const auto& [trade, count] : mailsOfTrade)
        mailedTwice += count > 1;
    for (const auto& [trade, keys] : keysOfTrade)
        twoKeys += keys.size() > 1;
    for (const auto& [key, trades] : tradesOfKey)
        twoBuyers += trades.size() > 1;
    const Lists lists = load();
    // A mail that went out after its row was written: the start settles the row, or keeps it
    // for the seller's check; it is never left to be served again.
    const RecordList started = startedUnserved();
    int mailedOpen = 0;
    for (int row = 0; row < started.RowCount(); ++row) {
        const std::string trade(started.ReadCell(row, UnservedColumn::TradeNumber));
        if (IsOpenUnserved(started, row) && mailsOfTrade.count(trade) &&
            started.ReadCell(row, UnservedColumn::Reason) !=
                UnservedReasonText(UnservedReason::MayHaveGoneOut)) {
            ++mailedOpen;
            ADD_FAILURE() << "mailed, yet open as "
                          << platform::gbkToUtf8(started.ReadCell(row, UnservedColumn::Reason))
                          << ": " << trade;
        }
    }
    // What became of the payments that waited in 待处理.
    std::map<std::string, int> unserved;
    int tries = 0;
    for (int row = 0; row < lists.unserved.RowCount(); ++row) {
        tries += toInt(lists.unserved.ReadCell(row, UnservedColumn::Tries));
        const bool settled = !lists.unserved.ReadCell(row, UnservedColumn::Settled).empty();
        ++unserved[platform::gbkToUtf8(lists.unserved.ReadCell(row, UnservedColumn::Reason)) +
                   (settled ? " served" : " open")];
    }
    std::cout << "待处理:";
    for (const auto& [reason, count] : unserved)
        std::cout << " " << reason << " " << count;
    std::cout << ", mails tried for them: " << tries
              << ", refused mails: " << mail.lines("REFUSED ").size() << std::endl;
    std::cout << "kills: " << rounds << " (" << heldKills << " while a mail was answered, "
              << twoHeldKills << " of them while two were)"
              << ", payments: " << paid << ", deliveries: " << mailsOfTrade.size()
              << ", keys added: " << keysAdded().size() << ", sold: " << lists.sold.RowCount()
              << ", trade numbers with two keys: " << twoKeys
              << ", trade numbers mailed twice: " << mailedTwice
              << ", keys mailed to two buyers: " << twoBuyers << ", keys lost: " << losses
              << ", payments lost: " << lost << ", mailed yet open: " << mailedOpen << std::endl;
    EXPECT_EQ(twoKeys, 0);
    EXPECT_EQ(mailedTwice, 0);
    EXPECT_EQ(twoBuyers, 0);
}

// A kill while the answer to a mail is on its way: the buyer has the key, the journal the
// sale, the record files nothing of it. The restart (with the history option, as every start
// here) lists the payment again; the monitor file has no row for it, and the stock holds a
// second key just like the one mailed.
TEST_F(KillTest, AKillBetweenTheMailAndTheFilesAndAHistoryRestartMailNothingAgain) {
    const std::string data = temp.path() + "/data";
    const Text same = "1fcs----" + GBK("同一卡密") + "----0.01\r\n";
    ASSERT_TRUE(platform::replaceFile(RecordFilePath(data, ProductRecordFileName()), same + same));
    ASSERT_EQ(mail.command("hold-next 1").rfind("OK", 0), 0u);
    pid_t child = startChild(rounds++);
    // The sign-in, then the total, one pass, the baseline and the first scan.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 5; }));
    const std::string trade = pay("0.01", "转账-1fcs|135792468");
    ASSERT_TRUE(waitUntil([&] { return !mail.lines("HELD ").empty(); }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    const int before = fetches();
    child = startChild(rounds++);
    // Its sign-in, the total and the pass, then the baseline: the history pass is over.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= before + 4; }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    mail.drain();
    EXPECT_EQ(mails().size(), 1u);
    const Lists lists = load();
    int left = 0;
    for (int row = 0; row < lists.products.RowCount(); ++row)
        left += lists.products.ReadCell(row, ProductColumn::Content) == GBK("同一卡密");
    EXPECT_EQ(left, 1);
    // The seller sees a sale that may have gone out, and its payment.
    const int sale = lists.sold.FindRow(SoldColumn::TradeNumber, trade);
    ASSERT_GE(sale, 0);
    EXPECT_EQ(lists.sold.ReadCell(sale, SoldColumn::Status).rfind(SaleBeingSentMark(), 0), 0u);
    const int row = lists.monitor.FindRow(MonitorColumn::TradeNumber, trade);
    ASSERT_GE(row, 0);
    EXPECT_EQ(lists.monitor.ReadCell(row, MonitorColumn::Status), GBK("发送中"));
}

TEST_F(KillTest, AKillRightAfterAMailLeavesTheKeySoldAndOutOfStock) {
    pid_t child = startChild(rounds++);
    // The sign-in, then the total, one pass, the baseline and the first scan.
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 5; }));
    const std::string trade = pay("0.01", "转账-1fcs|135792468");
    ASSERT_TRUE(waitUntil([&] { return !mails().empty(); }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    // Restarted, the program loads what the kill left; then it is killed again.
    child = startChild(rounds++);
    ASSERT_TRUE(waitUntil([&] { return keysAdded().size() >= 2; }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_EQ(mails()[0][3], trade);
    const Lists lists = load();
    const int sale = lists.sold.FindRow(SoldColumn::TradeNumber, trade);
    ASSERT_GE(sale, 0);
    EXPECT_EQ(lists.products.FindRow(ProductColumn::Content,
                                     lists.sold.ReadCell(sale, SoldColumn::Content)),
              -1);
    EXPECT_EQ(mails().size(), 1u);
}

}  // namespace
}  // namespace qelt::test
