// Each state of the shop made by the sandbox (signed out by page and by redirect, a changed
// page, a server that stopped, a refused mail login) and seen through the real worker over
// HTTPS and SMTP, with the alert mails that reach the seller's mailbox; and the record page
// in the plain shape, all the service is known to print, read as the whole one.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "alerts/alert_mail.h"
#include "alerts/webhook_push.h"
#include "health/health_history.h"
#include "health/shop_health.h"
#include "mail/smtp_session.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "tests/monitor/list_host.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

constexpr const char* kSession = "health0123456789abcdef0123456789a";
constexpr const char* kPassword = "sandbox-pw";

// The reports of the health as they come, for a wait on the one a step should bring.
class HealthWatch {
  public:
    explicit HealthWatch(ShopHealth& health) : health_(health) {
        health.OnReport([this](const HealthReport&) {
            std::lock_guard lock(mutex_);
            ++reports_;
            arrived_.notify_all();
        });
    }
    // Waits for a report in state whose detail holds part (GBK); Normal after a scan read.
    HealthReport waitFor(ShopState state, const char* part = "") {
        const Text wanted = platform::utf8ToGbk(part);
        std::unique_lock lock(mutex_);
        HealthReport now;
        const bool came = arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
            now = health_.Now();
            return now.state == state && now.detail.find(wanted) != Text::npos &&
                   (state != ShopState::Normal || !now.lastScan.empty());
        });
        EXPECT_TRUE(came) << "state " << static_cast<int>(state) << " never came; now "
                          << static_cast<int>(now.state) << " " << platform::gbkToUtf8(now.detail);
        return now;
    }

  private:
    ShopHealth& health_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int reports_ = 0;
};

// The mails the sink announces ("MAIL <from> <to> ..."), to a recipient.
int mailsTo(test::PythonServer& sink, const std::string& recipient, int expected) {
    int seen = 0;
    while (seen < expected) {
        const auto line = sink.readLine(std::chrono::seconds(20));
        if (!line) break;
        if (line->rfind("MAIL ", 0) == 0 && line->find(" " + recipient + " ") != std::string::npos)
            ++seen;
    }
    return seen;
}

// The message as its reader sees it: the header lines, and each run of Base64 lines (the
// bodies) decoded.
std::string readable(const std::string& message) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::string run;
    const auto decodeRun = [&] {
        int bits = 0;
        unsigned value = 0;
        for (const char c : run) {
            const std::size_t at = alphabet.find(c);
            if (at == std::string::npos) continue;
            value = (value << 6) | static_cast<unsigned>(at);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                text += static_cast<char>((value >> bits) & 0xFF);
            }
        }
        run.clear();
    };
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.find_first_not_of(alphabet + "=") == std::string::npos) {
            run += line;
        } else {
            decodeRun();
            text += line + "\n";
        }
    }
    decodeRun();
    return text;
}

// The mails the sink kept for this recipient, readable.
std::vector<std::string> keptMailsTo(const std::string& folder, const std::string& recipient) {
    std::vector<std::string> mails;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".eml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text = readable(std::string(std::istreambuf_iterator<char>(in), {}));
        if (text.find("\nTo: " + recipient + "\n") != std::string::npos) mails.push_back(text);
    }
    return mails;
}

// The record server with one session taken as signed in, that session in the shared cookie
// store, and the mail sink with a session logged in.
struct Sandbox {
    Sandbox()
        : web("tools/sandbox/record_server.py",
              {"--cert-dir", folder.file("certs"), "--session", kSession}),
          sink("tools/sandbox/mail_sink.py",
               {"--password", kPassword, "--mail-dir", folder.file("mails")}),
          page("https://127.0.0.1:" + std::to_string(web.port()) + "/consume/record/items.htm") {
        platform::setHttpCaFile(folder.file("certs") + "/ca.pem");
        platform::StoredCookie signIn;
        signIn.domain = "127.0.0.1";
        signIn.secure = true;
        signIn.name = "ALIPAYJSESSIONID";
        signIn.value = kSession;
        platform::CookieStore::instance().apply({{signIn}, {}});
        EXPECT_TRUE(SmtpConnect(session, "127.0.0.1", sink.port(), "seller@example.com", kPassword,
                                2000, {MailSecurity::None, ""}));
        for (int i = 0; i < 4; ++i)
            host.addProduct("1fcs", "CARD-KEY-" + toText(i), "0.01");
    }
    ~Sandbox() { platform::setHttpCaFile(""); }
    void start() {
        context.health = &health;
        worker = std::thread([this] { MonitorWorker(context); });
    }
    void end() {
        stop.Raise();
        worker.join();
    }

    test::TempFolder folder;
    test::PythonServer web;
    test::PythonServer sink;
    // A mail probes the session first, so that one the sink dropped is opened again.
    SmtpSession session{platform::connectTransport, std::chrono::milliseconds(0)};
    SessionMail mail{session};
    ShopHealth health{folder.path()};
    HealthWatch watch{health};
    test::ListHost host;
    RecordPageSource page;
    StopRequest stop;
    WorkerContext context{host, page, mail, "@qq.example", stop, {}, 40, 0};
    std::thread worker;
};

TEST(HealthWorker, ASignInPageAtTheStartIsNoBaseline) {
    Sandbox box;
    // Paid before the start, while the sign-in had lapsed: listed when the seller signs in
    // again, and never delivered.
    box.web.send("pay - 0.01 转账-1fcs|100");
    box.web.send("signout");
    box.start();
    box.watch.waitFor(ShopState::SignedOut, "登录页面");
    box.web.send(std::string("session ") + kSession);
    box.watch.waitFor(ShopState::Normal);
    box.web.send("pay - 0.01 转账-1fcs|222");
    EXPECT_EQ(mailsTo(box.sink, "222@qq.example", 1), 1);
    box.end();
    EXPECT_EQ(box.host.sold.RowCount(), 1);
    EXPECT_EQ(box.host.products.RowCount(), 3);
    EXPECT_EQ(box.host.monitor.FindRow(MonitorColumn::Memo, GBK("转账-1fcs|100")), -1);
}

// The record page made of what the service is known to print, the rows and the pager text
// alone: read while it lists nothing ("共 0 条"), and the payment it lists next delivered.
TEST(HealthWorker, APageOfTheRowsAndThePagerAloneIsReadAndItsPaymentDelivered) {
    Sandbox box;
    box.web.send("markup plain");
    box.start();
    box.watch.waitFor(ShopState::Normal);
    box.web.send("pay - 0.01 转账-1fcs|222");
    EXPECT_EQ(mailsTo(box.sink, "222@qq.example", 1), 1);
    box.end();
    EXPECT_EQ(box.host.sold.RowCount(), 1);
    EXPECT_EQ(box.host.products.RowCount(), 3);
}

// The ledger of mailed trades cannot be read: no delivery starts, and the shop says so from
// the start of monitoring on, whatever the record page holds, with an alert mail that names
// the file.
TEST(HealthWorker, AnUnreadableLedgerIsABadStateWithItsAlertMail) {
    Sandbox box;
    const Text ledger = box.folder.file("mailed-trades.ledger");
    ASSERT_TRUE(platform::createFolders(ledger));  // a folder in its place cannot be read
    box.host.restartLedger(ledger);
    ASSERT_FALSE(box.host.Ledger().Readable());
    std::chrono::steady_clock::time_point now{};
    AlertMail alerts(box.health, box.mail, {{}, 3, false}, [&] { return now += kAlertInterval; });
    box.start();
    const HealthReport blocked = box.watch.waitFor(ShopState::LedgerUnreadable, "mailed-trades");
    EXPECT_NE(blocked.detail.find(GBK("不会发货")), Text::npos);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Paid once the first page, the baseline, has been read.
    while (box.health.Now().lastScan.empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    box.web.send("pay - 0.01 转账-1fcs|111");
    // The payment is read and gets no mail, and the state stays: the record page is fine,
    // deliveries are not.
    bool noted = false;
    while (!noted && std::chrono::steady_clock::now() < until) {
        box.host.RunOnUi([&](WindowSide& side) {
            noted = side.UnservedList().FindRow(UnservedColumn::Memo, GBK("转账-1fcs|111")) >= 0;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(noted);
    const HealthReport after = box.health.Now();
    EXPECT_EQ(after.state, ShopState::LedgerUnreadable);
    EXPECT_EQ(after.scanFound, GBK("读到交易记录"));
    alerts.Flush();
    box.end();
    EXPECT_EQ(mailsTo(box.sink, "seller@example.com", 1), 1);
    const std::vector<std::string> sellers =
        keptMailsTo(box.folder.file("mails"), "seller@example.com");
    ASSERT_EQ(sellers.size(), 1u);
    // The body in whichever charset the mail chose.
    EXPECT_TRUE(sellers[0].find("记录异常") != std::string::npos ||
                sellers[0].find(GBK("记录异常")) != std::string::npos)
        << sellers[0];
    EXPECT_NE(sellers[0].find("mailed-trades.ledger"), std::string::npos) << sellers[0];
    EXPECT_EQ(box.host.products.RowCount(), 4);  // no key left the stock
    EXPECT_TRUE(keptMailsTo(box.folder.file("mails"), "111@qq.example").empty());
}

TEST(HealthWorker, EachStateFromTheSandboxThroughTheRealWorkerWithItsAlertMails) {
    Sandbox box;
    test::PythonServer& web = box.web;
    test::PythonServer& sink = box.sink;
    HealthWatch& watch = box.watch;
    // Listed before the start: the baseline, never delivered; an expense keeps the total up.
    web.send("pay - 0.01 转账-1fcs|100");
    web.send("expense - 1.00 淘宝购物-数据线");
    // Every alert is an hour after the last: each change may be mailed, and is.
    std::chrono::steady_clock::time_point now{};
    AlertMail alerts(box.health, box.mail, {{}, 3, true}, [&] { return now += kAlertInterval; });
    box.start();

    watch.waitFor(ShopState::Normal);
    // Signed out: the record page answers with the sign-in page, then with a redirect to it.
    web.send("signout");
    watch.waitFor(ShopState::SignedOut, "登录页面");
    web.send(std::string("session ") + kSession);
    watch.waitFor(ShopState::Normal);
    web.send("signed-out redirect");
    web.send("signout");
    watch.waitFor(ShopState::SignedOut, "登录页面");
    web.send(std::string("session ") + kSession);
    watch.waitFor(ShopState::Normal);
    // Turned away with 401: signed out, not a network error.
    web.send("signed-out 401");
    web.send("signout");
    watch.waitFor(ShopState::SignedOut, "HTTP 401");
    web.send(std::string("session ") + kSession);
    watch.waitFor(ShopState::Normal);
    // The page changed: its total says 2 records and the pattern finds none.
    web.send("markup changed");
    watch.waitFor(ShopState::PageChanged, "共 2 条");
    web.send("markup today");
    watch.waitFor(ShopState::Normal);
    // The service stopped: three failed fetches in a row, with the reason.
    web.send("stop");
    watch.waitFor(ShopState::NetworkError, "无法连接服务器");
    web.send("start");
    watch.waitFor(ShopState::Normal);
    alerts.Flush();
    EXPECT_EQ(mailsTo(sink, "seller@example.com", 10), 10);  // five alarms, five recoveries
    EXPECT_EQ(box.host.sold.RowCount(), 0);

    // The mail login refused: a delivery fails with the server's words, and the next that
    // goes through clears it.
    sink.send("refuse-login on");
    sink.send("drop");
    web.send("pay - 0.01 转账-1fcs|111");
    const HealthReport failing = watch.waitFor(ShopState::MailFailing, "login refused");
    EXPECT_EQ(failing.detail.find_first_of("\r\n"), Text::npos);  // one line, for any cell
    alerts.Flush();
    sink.send("refuse-login off");
    web.send("pay - 0.01 转账-1fcs|222");
    watch.waitFor(ShopState::Normal);
    alerts.Flush();
    // The buyer's key; then the stock fallen to 3 and the sale, to the seller. 邮箱异常 went
    // through the failing account neither as an alarm nor as a recovery.
    EXPECT_EQ(mailsTo(sink, "222@qq.example", 1), 1);
    EXPECT_EQ(mailsTo(sink, "seller@example.com", 2), 2);
    EXPECT_EQ(box.host.products.RowCount(), 3);
    // The seller's own mails name the shop's troubles, never the password or a key.
    const std::vector<std::string> sellers =
        keptMailsTo(box.folder.file("mails"), "seller@example.com");
    EXPECT_GE(sellers.size(), 12u);
    for (const std::string& mail : sellers) {
        EXPECT_EQ(mail.find(kPassword), std::string::npos) << mail;
        EXPECT_EQ(mail.find("CARD-KEY"), std::string::npos) << mail;
    }
    // The buyer's mail, read the same way, does hold its key: the reading sees the bodies.
    const std::vector<std::string> buyers = keptMailsTo(box.folder.file("mails"), "222@qq.example");
    ASSERT_EQ(buyers.size(), 1u);
    EXPECT_NE(buyers[0].find("CARD-KEY-"), std::string::npos);

    box.end();
    EXPECT_EQ(box.health.Now().state, ShopState::Idle);
    box.health.Flush();
    using S = ShopState;
    std::vector<S> states;
    const HealthHistory kept(box.folder.file("health.db"), 100);
    for (const HealthReport& change : kept.Loaded())
        states.push_back(change.state);
    EXPECT_EQ(states,
              (std::vector<S>{S::Normal, S::SignedOut, S::Normal, S::SignedOut, S::Normal,
                              S::SignedOut, S::Normal, S::PageChanged, S::Normal, S::NetworkError,
                              S::Normal, S::MailFailing, S::Normal, S::Idle}));
}

// The phone push through the real worker: a sale that takes the stock to its threshold, a
// refused mail login and the recovery reach the local push service, and none of its requests
// holds a key or the mail password, though the buyer's mail held the key.
TEST(HealthWorker, ThePhonePushTellsTheWorkersStatesAndNeverAKeyOrThePassword) {
    Sandbox box;
    test::PythonServer service("tests/alerts/push_server.py");
    std::chrono::steady_clock::time_point now{};
    box.health.SetStockLowThreshold(3);
    WebhookPush push(
        box.health,
        {"http://127.0.0.1:" + std::to_string(service.port()) + "/send/t0ken", PushKind::Form, {}},
        [&] { return now += kAlertInterval; });
    box.start();
    box.watch.waitFor(ShopState::Normal);
    box.web.send("pay - 0.01 转账-1fcs|222");
    EXPECT_EQ(mailsTo(box.sink, "222@qq.example", 1), 1);
    box.sink.send("refuse-login on");
    box.sink.send("drop");
    box.web.send("pay - 0.01 转账-1fcs|333");
    box.watch.waitFor(ShopState::MailFailing, "login refused");
    box.sink.send("refuse-login off");
    box.web.send("pay - 0.01 转账-1fcs|444");
    EXPECT_EQ(mailsTo(box.sink, "444@qq.example", 1), 1);
    box.watch.waitFor(ShopState::Normal);
    box.end();
    push.Flush();
    service.send("SYNC");
    std::vector<std::string> bodies;
    while (const auto line = service.readLine()) {
        if (*line == "SYNCED") break;
        EXPECT_EQ(line->find(" /send/t0ken "), line->find(' ', 8)) << *line;
        bodies.push_back(*line);
    }
    const std::vector<std::string> buyers = keptMailsTo(box.folder.file("mails"), "222@qq.example");
    ASSERT_EQ(buyers.size(), 1u);
    EXPECT_NE(buyers[0].find("CARD-KEY-"), std::string::npos);
    // Stock at 3, 邮箱异常 and its recovery; stock at 2 is no new crossing.
    ASSERT_EQ(bodies.size(), 3u) << testing::PrintToString(bodies);
    const auto hex = [](const std::string& text) {
        std::string out;
        for (const unsigned char c : text) {
            static const char* digits = "0123456789abcdef";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    for (const std::string& line : bodies) {
        // The line carries the body and every header in hex; the key and the password in
        // plain, percent-encoded or any case would show in one of them.
        for (const std::string& secret : {std::string("CARD-KEY"), std::string(kPassword)}) {
            EXPECT_EQ(line.find(hex(secret)), std::string::npos) << secret;
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
        }
    }
}

}  // namespace
}  // namespace qelt
