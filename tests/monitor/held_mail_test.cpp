// A mail server that keeps a mail waiting for its answer to the end of data holds that mail's
// session alone: the worker goes on reading the page (a sign-out meanwhile is told), and the
// next payment is mailed over another session of the same account meanwhile, its key the next
// in stock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "health/shop_health.h"
#include "mail/smtp_session.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "monitor/session_pool_mail.h"
#include "platform/base/codepage.h"
#include "records/list_words.h"
#include "tests/mail/smtp_peer.h"
#include "tests/monitor/list_host.h"
#include "tests/monitor/scripted_pages.h"
#include "unserved/unserved_rows.h"

namespace qelt {
namespace {

using test::payment;

// The scripted pages until the seller's sign-in lapses, then the sign-in page.
class LapsingPages : public PageSource {
  public:
    FetchedPage Fetch(const StopRequest& stop) override {
        if (!signedOut) return pages.Fetch(stop);
        ++pages.fetches;
        return Text("<html><form><input type=\"password\" name=\"pw\"></form></html>");
    }
    test::ScriptedPages pages;
    std::atomic<bool> signedOut{false};
};

// The wait for each reply; the end of data waits four times as long (10 s), time enough for
// the next payment's whole delivery on loopback.
constexpr int kReplyTimeoutMs = 2500;

// A scripted SMTP peer, and the worker's mail over it: the program's own session, logged in,
// and the others opened beside it.
struct PooledMail {
    explicit PooledMail(const char* scenario)
        : server("tests/mail/smtp_script_server.py", {scenario}) {
        connected = SmtpConnect(session, "127.0.0.1", server.port(), "seller", "secret",
                                kReplyTimeoutMs, {MailSecurity::None, ""});
        mail.emplace(session, std::make_shared<SessionMail>(session),
                     [](SmtpSession& beside) { return std::make_shared<SessionMail>(beside); });
    }
    test::PythonServer server;
    SmtpSession session;
    bool connected = false;
    std::optional<SessionPoolMail> mail;
};

TEST(HeldMail, TheNextPaymentIsReadAndMailedOverAnotherSessionWhileTheServerHoldsTheFirst) {
    // The first connection never answers its first end of data; every other one does.
    PooledMail pooled("silent-end-of-data");
    ASSERT_TRUE(pooled.connected);
    SessionPoolMail& mail = *pooled.mail;

    test::ListHost host;
    host.addProduct("1fcs", "key1", "0.01");
    host.addProduct("1fcs", "key2", "0.01");
    LapsingPages lapsing;
    test::ScriptedPages& pages = lapsing.pages;
    // The first read is the folder's baseline; the payments come after it, the second while
    // the first one's mail waits.
    pages.onFetch[2] = [&] {
        pages.rows.insert(pages.rows.begin(), payment("1001", "a-1fcs|111"));
    };
    pages.onFetch[4] = [&] {
        pages.rows.insert(pages.rows.begin(), payment("1002", "a-1fcs|222"));
    };
    StopRequest stop;
    ShopHealth health;
    WorkerContext context{host, lapsing, mail, "@qq.com", stop, {}, 100, 0};
    context.health = &health;
    context.mailsAtOnce = mail.Sessions();
    std::thread worker([&] { MonitorWorker(context); });

    // Looked at while the first mail still waits: its sale has no outcome yet (no 待处理 row).
    const auto firstWaits = [&] {
        std::lock_guard lock(host.mutex);
        return FindAnyUnserved(host.unserved, "1001") < 0;
    };
    const auto secondSent = [&] {
        std::lock_guard lock(host.mutex);
        const int row = host.sold.FindRow(SoldColumn::TradeNumber, "1002");
        return row >= 0 &&
               host.sold.ReadCell(row, SoldColumn::Status).rfind(SaleSentMark(), 0) == 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    bool sent = false;
    while (!(sent = secondSent()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool waitedMeanwhile = firstWaits();
    // The reads go on meanwhile: a sign-out during the wait is seen, and told.
    lapsing.signedOut = true;
    while (health.Now().state != ShopState::SignedOut && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool seenMeanwhile = health.Now().state == ShopState::SignedOut && firstWaits();
    stop.Raise();
    worker.join();

    EXPECT_TRUE(sent);
    EXPECT_TRUE(waitedMeanwhile);
    EXPECT_TRUE(seenMeanwhile);
    // Keys in the order paid, rows in the order read, whatever order the mails ended in.
    ASSERT_EQ(host.sold.RowCount(), 2);
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::TradeNumber), "1001");
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Content), "key1");
    EXPECT_EQ(host.sold.ReadCell(1, SoldColumn::TradeNumber), "1002");
    EXPECT_EQ(host.sold.ReadCell(1, SoldColumn::Content), "key2");
    ASSERT_EQ(host.monitor.RowCount(), 2);
    EXPECT_EQ(host.monitor.ReadCell(0, MonitorColumn::TradeNumber), "1001");
    EXPECT_EQ(host.monitor.ReadCell(1, MonitorColumn::TradeNumber), "1002");
    // The held mail's outcome was not guessed: it may have gone out, for the seller to check.
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Status).rfind(SaleBeingSentMark(), 0), 0u);
    const int open = FindOpenUnserved(host.unserved, "1001");
    ASSERT_GE(open, 0);
    EXPECT_EQ(host.unserved.ReadCell(open, UnservedColumn::Reason),
              UnservedReasonText(UnservedReason::MayHaveGoneOut));
    EXPECT_EQ(host.ledger->Find("1001"), TradeMail::Unknown);
    EXPECT_EQ(host.ledger->Find("1002"), TradeMail::Sent);
    EXPECT_EQ(host.products.RowCount(), 0);
}

// An automatic retry whose mail the server keeps waiting holds its own session alone: the
// next payment is read and mailed meanwhile, and the row is not tried a second time while
// its try is under way.
TEST(HeldMail, ARetryTheServerHoldsKeepsNeitherTheScansNorTheNextBuyerWaiting) {
    // On the program's own session: the first mail refused, its retry never answered.
    PooledMail pooled("refused-then-silent-end-of-data");
    ASSERT_TRUE(pooled.connected);
    SessionPoolMail& mail = *pooled.mail;
    test::PythonServer& server = pooled.server;

    test::ListHost host;
    host.addProduct("1fcs", "key1", "0.01");
    host.addProduct("1fcs", "key2", "0.01");
    // The second payment comes once the test says so, on the worker's own fetch.
    struct LaterPayment : PageSource {
        FetchedPage Fetch(const StopRequest& stop) override {
            if (pay && !paid) {
                paid = true;
                pages.rows.insert(pages.rows.begin(), payment("1002", "a-1fcs|222"));
            }
            return pages.Fetch(stop);
        }
        test::ScriptedPages pages;
        std::atomic<bool> pay{false};
        bool paid = false;
    } page;
    page.pages.onFetch[2] = [&] {
        page.pages.rows.insert(page.pages.rows.begin(), payment("1001", "a-1fcs|111"));
    };
    std::atomic<long long> later{0};
    StopRequest stop;
    WorkerContext context{host, page, mail, "@qq.com", stop, {}, 100, 0};
    context.clock = [&] { return SystemSeconds() + later.load(); };
    context.mailsAtOnce = mail.Sessions();
    std::thread worker([&] { MonitorWorker(context); });

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    const auto waitFor = [&](const std::function<bool()>& condition) {
        while (!condition() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return condition();
    };
    const auto failedRow = [&] {
        std::lock_guard lock(host.mutex);
        const int row = FindOpenUnserved(host.unserved, "1001");
        return row >= 0 && host.unserved.ReadCell(row, UnservedColumn::Reason) ==
                               UnservedReasonText(UnservedReason::MailFailed);
    };
    const bool refused = waitFor(failedRow);
    // Two minutes on: the retry is due, and its mail goes to the server, which keeps it.
    later = 120;
    int endsOfData = 0;
    while (endsOfData < 2 && std::chrono::steady_clock::now() < until) {
        const std::optional<std::string> line = server.readLine(std::chrono::milliseconds(500));
        if (line && *line == "EVENT GOT 1 .") ++endsOfData;
    }
    page.pay = true;
    const bool secondSent = waitFor([&] {
        std::lock_guard lock(host.mutex);
        const int row = host.sold.FindRow(SoldColumn::TradeNumber, "1002");
        return row >= 0 &&
               host.sold.ReadCell(row, SoldColumn::Status).rfind(SaleSentMark(), 0) == 0;
    });
    // The retry still waits: its row has no outcome yet.
    const bool retryWaitsMeanwhile = failedRow();
    stop.Raise();
    worker.join();

    EXPECT_TRUE(refused);
    EXPECT_EQ(endsOfData, 2);
    EXPECT_TRUE(secondSent);
    EXPECT_TRUE(retryWaitsMeanwhile);
    // The refused buyer's key was kept for the retry; the next buyer had the next one.
    ASSERT_EQ(host.sold.RowCount(), 2);
    const int first = host.sold.FindRow(SoldColumn::TradeNumber, "1001");
    const int second = host.sold.FindRow(SoldColumn::TradeNumber, "1002");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(host.sold.ReadCell(first, SoldColumn::Content), "key1");
    EXPECT_EQ(host.sold.ReadCell(second, SoldColumn::Content), "key2");
    EXPECT_EQ(host.ledger->Find("1001"), TradeMail::Unknown);
    EXPECT_EQ(host.ledger->Find("1002"), TradeMail::Sent);
}

}  // namespace
}  // namespace qelt
