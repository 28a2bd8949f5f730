// The 待处理 list: each payment left without a mail sent gets its row and reason; refused mails
// are tried again by themselves, on a clock the tests turn; a restock serves the payments
// waiting for it in the order they were paid; the seller's actions; all kept over a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "delivery/pending_sales.h"
#include "mail/smtp_session.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "monitor/unserved_service.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/list_words.h"
#include "records/record_file.h"
#include "tests/mail/smtp_peer.h"
#include "tests/monitor/list_host.h"
#include "tests/monitor/record_page.h"
#include "tests/monitor/store_host.h"
#include "unserved/unserved_rows.h"

namespace qelt {
namespace {

using test::StoreHost;

using test::ListHost;

Text U(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

// Answers each mail with the next result given, then with Sent.
class ScriptedMail : public MailSender {
  public:
    MailResult Send(const Text&, const Text& body, const Text& recipient, const Text&) override {
        sent.push_back({recipient, body});
        if (results.empty()) return {MailOutcome::Sent, {}};
        MailResult result = results.front();
        results.erase(results.begin());
        return result;
    }
    std::vector<MailResult> results;
    std::vector<std::pair<Text, Text>> sent;  // recipient, body
};

// A clock the test turns; starts at 2026-12-20 10:00:00 UTC.
struct TestClock {
    std::atomic<std::int64_t> now{1'797'760'800};
    std::function<std::int64_t()> function() {
        return [this] { return now.load(); };
    }
};

PaymentRecord payment(const char* trade, const char* memo, const char* amount = "0.01",
                      const char* time = "2026.12.20 10:00") {
    return {trade, time, U(memo), amount};
}

Text cell(const RecordList& list, std::string_view trade, int column) {
    const int row = list.FindRow(UnservedColumn::TradeNumber, trade);
    return row < 0 ? Text("(none)") : Text(list.ReadCell(row, column));
}

// Serves the desk's queue as a stopped monitor does, and keeps the answers.
struct Desk {
    explicit Desk(MonitorHost& host, MailSender& mail, TestClock& clock)
        : context{host, page, mail, "@qq.com", stop, {}, 1, 0} {
        context.desk = &desk;
        context.clock = clock.function();
        desk.SetAnswer([this](const UnservedAnswer& answer) { answers.push_back(answer); });
    }
    UnservedAnswer ask(UnservedAction action, const Text& trade, const Text& identifier = {},
                       const Text& qq = {}) {
        desk.Ask({action, trade, identifier, qq});
        ServeUnserved(context);
        return answers.back();
    }
    struct NoPage : PageSource {
        FetchedPage Fetch(const StopRequest&) override { return {}; }
    } page;
    StopRequest stop;
    UnservedDesk desk;
    WorkerContext context;
    std::vector<UnservedAnswer> answers;
};

class UnservedTest : public testing::Test {
  protected:
    DeliveryEnd deliver(const PaymentRecord& record) {
        DeliveryContext context{host, mail, "@qq.com", nullptr, nullptr, clock.function()};
        return DeliverRecord(record, kNoRow, context);
    }
    ListHost host;
    ScriptedMail mail;
    TestClock clock;
};

TEST_F(UnservedTest, EachPaymentLeftUnservedGetsItsReasonAndAServedOneNone) {
    host.addProduct("1fcs", "key1", "0.01");
    host.addProduct("1fcs", "key2", "0.01");
    host.sold.AppendRows({{"1", "2fcs", "sold key", "T0", "1@qq.com", "0.02", U("成功 ")},
                          {"2", "3fcs", "old price", "T00", "1@qq.com", "0.01", U("成功 ")},
                          {"3", "3fcs", "new price", "T000", "1@qq.com", "0.03", U("成功 ")}});
    mail.results = {{MailOutcome::Refused, "451 4.3.0 try again later"},
                    {MailOutcome::Unknown, "no reply to the end of data"}};
    struct Case {
        const char* trade;
        const char* memo;
        const char* amount;
        const char* reason;
        const char* detail;
    } cases[] = {
        {"T1", "a-9fcs|111", "0.01", "无此商品", "9fcs"},
        {"T2", "a-2fcs|111", "0.02", "库存不足", "2fcs"},
        {"T3", "a-1fcs|111", "0.05", "金额不符", "价格 0.01，付款 0.05"},
        // Sold out and paid another price: a restock at the price would not serve it. The
        // last key sold names the price.
        {"T10", "a-2fcs|111", "0.01", "金额不符", "价格 0.02，付款 0.01"},
        {"T11", "a-3fcs|111", "0.01", "金额不符", "价格 0.03，付款 0.01"},
        {"T4", "a-1fcs 111", "0.01", "备注无法识别", "备注中没有分隔符|"},
        {"T5", "a-|111", "0.01", "备注无法识别", "备注中没有识别符"},
        {"T6", "a-1fcs|11x", "0.01", "备注无法识别", "QQ号不是数字：11x"},
        {"T7", "a-1fcs|111", "0.01", "发送失败", "451 4.3.0 try again later"},
        {"T8", "a-1fcs|222", "0.01", "待确认", "no reply to the end of data"},
        {"T9", "a-1fcs|333", "0.01", "(none)", "(none)"},  // sent: no row
    };
    for (const Case& c : cases)
        deliver(payment(c.trade, c.memo, c.amount));
    for (const Case& c : cases) {
        EXPECT_EQ(cell(host.unserved, c.trade, UnservedColumn::Reason), U(c.reason)) << c.trade;
        EXPECT_EQ(cell(host.unserved, c.trade, UnservedColumn::Detail), U(c.detail)) << c.trade;
    }
    // A refused mail is tried again in a minute; one that may have gone out never by itself.
    EXPECT_EQ(cell(host.unserved, "T7", UnservedColumn::Tries), "1");
    EXPECT_EQ(cell(host.unserved, "T7", UnservedColumn::NextTry), UnservedTimeText(clock.now + 60));
    EXPECT_EQ(cell(host.unserved, "T8", UnservedColumn::Tries), "1");
    EXPECT_EQ(cell(host.unserved, "T8", UnservedColumn::NextTry), "");
    // The seed's lists as before: the unmatched ones have no monitor status, the one key that
    // may have gone out stays out of stock.
    EXPECT_EQ(host.products.RowCount(), 0);
    EXPECT_EQ(host.unserved.RowCount(), 10);
    // The same payment listed again (a history pass) gets no second row, nor a write of the
    // list that changes nothing.
    const int saves = host.saves;
    deliver(payment("T1", "a-9fcs|111"));
    EXPECT_EQ(host.saves, saves);
    deliver(payment("T7", "a-1fcs|111"));
    EXPECT_EQ(host.unserved.RowCount(), 10);
}

TEST_F(UnservedTest, ARefusedMailIsTriedOnItsScheduleAndNeverOnceItMayHaveGoneOut) {
    host.addProduct("1fcs", "key1", "0.01");
    mail.results.assign(kMostMailTries, {MailOutcome::Refused, "550 mailbox full"});
    deliver(payment("T1", "a-1fcs|111"));
    Desk desk(host, mail, clock);
    // The minutes from one try to the next: 1, 5, 15, 60, then every 3 hours within the day.
    const int delays[] = {1, 5, 15, 60, 180, 180, 180, 180, 180, 180, 180};
    for (int delay : delays) {
        clock.now += 60 * delay - 1;
        RunDueRetries(desk.context);  // not due yet
        clock.now += 1;
        const std::size_t before = mail.sent.size();
        RunDueRetries(desk.context);
        EXPECT_EQ(mail.sent.size(), before + 1) << "after " << delay << " minutes";
    }
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Tries), toText(kMostMailTries));
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::NextTry), "");
    clock.now += 24 * 3600;
    RunDueRetries(desk.context);
    EXPECT_EQ(mail.sent.size(), static_cast<std::size_t>(kMostMailTries));
    // The row stays for the seller, the key in stock, each try journaled ahead of its mail.
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Reason), U("发送失败"));
    EXPECT_EQ(host.products.RowCount(), 1);

    // A try whose mail may have gone out: the ledger has the trade, no key follows it.
    host.addProduct("2fcs", "key2", "0.01");
    host.addProduct("2fcs", "key3", "0.01");
    mail.results = {{MailOutcome::Refused, "451 later"}, {MailOutcome::Unknown, "no reply"}};
    deliver(payment("T2", "a-2fcs|222"));
    clock.now += 60;
    RunDueRetries(desk.context);
    EXPECT_EQ(cell(host.unserved, "T2", UnservedColumn::Reason), U("待确认"));
    const std::size_t sent = mail.sent.size();
    clock.now += 24 * 3600;
    RunDueRetries(desk.context);
    EXPECT_EQ(desk.ask(UnservedAction::RetryNow, "T2").done, false);
    EXPECT_EQ(mail.sent.size(), sent);
    EXPECT_EQ(host.products.RowCount(), 2);  // key3 and key1: key2 may be the buyer's
}

TEST_F(UnservedTest, ARestockServesTheWaitingPaymentsInTheOrderTheyWerePaid) {
    host.sold.AppendRows({{"1", "1fcs", "old key", "T0", "1@qq.com", "0.01", U("成功 ")}});
    deliver(payment("T3", "a-1fcs|333", "0.01", "2026.12.20 10:03"));
    // Two payments of one minute, seen in one scan: the newer is listed, and noted, first.
    deliver(payment("T2", "a-1fcs|222", "0.01", "2026.12.20 10:01"));
    deliver(payment("T1", "a-1fcs|111", "0.01", "2026.12.20 10:01"));
    deliver(payment("T9", "a-1fcs|999", "0.02", "2026.12.20 10:00"));  // another price
    deliver(payment("T4", "a-3fcs|444", "0.01", "2026.12.20 10:00"));  // never had stock
    EXPECT_EQ(cell(host.unserved, "T4", UnservedColumn::Reason), U("无此商品"));
    Desk desk(host, mail, clock);
    ServeUnserved(desk.context);  // the start's serving: nothing waits for stock that is there
    host.addProduct("1fcs", "new1", "0.01");
    host.addProduct("1fcs", "new2", "0.01");
    desk.desk.Restocked("1fcs", "0.01");
    ServeUnserved(desk.context);
    ASSERT_EQ(desk.answers.size(), 1u);
    EXPECT_TRUE(desk.answers[0].restock);
    EXPECT_EQ(desk.answers[0].delivered, 2);
    EXPECT_EQ(desk.answers[0].message, U("已为2笔待处理的付款发货，1笔仍在等待"));
    ASSERT_EQ(mail.sent.size(), 2u);
    EXPECT_EQ(mail.sent[0].first, "111@qq.com");
    EXPECT_EQ(mail.sent[1].first, "222@qq.com");
    EXPECT_EQ(cell(host.unserved, "T3", UnservedColumn::Reason), U("库存不足"));
    EXPECT_TRUE(cell(host.unserved, "T9", UnservedColumn::Settled).empty());
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Settled).rfind(U("已发货 "), 0), 0u);

    // An identifier that was never in stock, added now.
    host.addProduct("3fcs", "new3", "0.01");
    desk.desk.Restocked("3fcs", "0.01");
    ServeUnserved(desk.context);
    EXPECT_EQ(desk.answers.back().delivered, 1);
    EXPECT_EQ(mail.sent.back().first, "444@qq.com");
}

// The monitor worker serves a request at once, between two scans ten hours apart, and while
// it waits to take its baseline from a record page that cannot be read.
TEST_F(UnservedTest, ARequestWakesTheWorkerBetweenScans) {
    for (const bool pageRead : {true, false}) {
        SCOPED_TRACE(pageRead ? "between scans" : "before the baseline");
        const Text trade = pageRead ? "T1" : "T2";
        deliver(payment(trade.c_str(), "a-1fcs|111"));
        struct Pages : PageSource {
            explicit Pages(bool read) : read(read) {}
            FetchedPage Fetch(const StopRequest&) override {
                return read ? test::recordPage({}) : "";
            }
            bool read;
        } pages(pageRead);
        StopRequest stop;
        UnservedDesk desk;
        WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 10, 3};
        context.desk = &desk;
        std::promise<UnservedAnswer> answered;
        desk.SetAnswer([&](const UnservedAnswer& answer) { answered.set_value(answer); });
        std::thread worker([&] { MonitorWorker(context); });
        desk.Ask({UnservedAction::MarkHandled, trade, {}, {}});
        std::future<UnservedAnswer> answer = answered.get_future();
        const bool served = answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        stop.Raise();
        worker.join();
        ASSERT_TRUE(served);
        EXPECT_TRUE(answer.get().done);
        EXPECT_EQ(cell(host.unserved, trade, UnservedColumn::Settled).rfind(U("标记已处理 "), 0),
                  0u);
    }
}

// A mail server that answers the first mail "try again later" and takes the next: the sale is
// delivered by itself a minute later, one key for one payment.
TEST_F(UnservedTest, AServerThatDefersThenTakesTheMailDeliversTheOwedSaleByItself) {
    test::PythonServer peer("tests/mail/smtp_script_server.py", {"deferred-end-of-data"});
    SmtpSession session;
    ASSERT_TRUE(SmtpConnect(session, "127.0.0.1", peer.port(), test::kPeerUser, test::kPeerPassword,
                            std::nullopt, {MailSecurity::None, ""}));
    SessionMail smtp(session);
    host.addProduct("1fcs", "key1", "0.01");
    host.addProduct("1fcs", "key2", "0.01");
    struct Pages : PageSource {
        FetchedPage Fetch(const StopRequest&) override {
            return test::recordPage(
                ++fetches > 1 ? std::vector<test::PageRow>{{"20261220001", "2026.12.20 10:00",
                                                            "a-1fcs|111", "0.01", true}}
                              : std::vector<test::PageRow>{});
        }
        std::atomic<int> fetches{0};
    } pages;
    StopRequest stop;
    UnservedDesk desk;
    WorkerContext context{host, pages, smtp, "@qq.com", stop, {}, 1, 0};
    context.desk = &desk;
    context.clock = clock.function();
    std::thread worker([&] { MonitorWorker(context); });
    const auto read = [&](int column) {
        Text text;
        host.RunOnUi(
            [&](WindowSide& side) { text = cell(side.UnservedList(), "20261220001", column); });
        return text;
    };
    const auto waitFor = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return read(UnservedColumn::Tries) == "1"; }));
    EXPECT_EQ(read(UnservedColumn::Reason), U("发送失败"));
    EXPECT_NE(read(UnservedColumn::Detail).find("try again later"), Text::npos);
    clock.now += 60;
    EXPECT_TRUE(waitFor([&] { return !read(UnservedColumn::Settled).empty(); }));
    stop.Raise();
    worker.join();
    EXPECT_EQ(read(UnservedColumn::Tries), "2");
    EXPECT_EQ(read(UnservedColumn::Settled).rfind(U("已发货 "), 0), 0u);
    ASSERT_EQ(host.sold.RowCount(), 1);
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Status).rfind(U("成功 "), 0), 0u);
    EXPECT_EQ(host.products.RowCount(), 1);
    EXPECT_EQ(host.Ledger().Find("20261220001"), TradeMail::Sent);
    EXPECT_EQ(test::collectReport(peer).count("GOT 1 DATA"), 2);
}

// The running worker tries a refused mail at the time its row shows, though the refusal
// came between two of its minutely walks of the list.
TEST_F(UnservedTest, TheWorkerTriesARefusedMailAtTheTimeItsRowShows) {
    host.addProduct("1fcs", "key1", "0.01");
    mail.results = {{MailOutcome::Refused, "451 later"}};
    struct Pages : PageSource {
        FetchedPage Fetch(const StopRequest&) override {
            ++fetches;
            return test::recordPage(
                paid ? std::vector<test::PageRow>{{"20261220001", "2026.12.20 10:00", "a-1fcs|111",
                                                   "0.01", true}}
                     : std::vector<test::PageRow>{});
        }
        std::atomic<bool> paid{false};
        std::atomic<int> fetches{0};
    } pages;
    StopRequest stop;
    UnservedDesk desk;
    WorkerContext context{host, pages, mail, "@qq.com", stop, {}, 1, 0};
    context.desk = &desk;
    context.clock = clock.function();
    const std::int64_t start = clock.now;
    const auto read = [&](int column) {
        Text text;
        host.RunOnUi(
            [&](WindowSide& side) { text = cell(side.UnservedList(), "20261220001", column); });
        return text;
    };
    const auto waitFor = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return done();
    };
    // Scans past the given one: the waits between them have looked at the clock.
    const auto scansPast = [&](int fetches) {
        return waitFor([&] { return pages.fetches >= fetches + 3; });
    };
    std::thread worker([&] { MonitorWorker(context); });
    // Stopped however the test ends.
    const std::unique_ptr<std::thread, std::function<void(std::thread*)>> joined(
        &worker, [&](std::thread* running) {
            stop.Raise();
            running->join();
        });
    ASSERT_TRUE(scansPast(0));  // the list walked at the start
    clock.now = start + 30;
    pages.paid = true;
    ASSERT_TRUE(waitFor([&] { return read(UnservedColumn::Tries) == "1"; }));
    EXPECT_EQ(read(UnservedColumn::NextTry), UnservedTimeText(start + 90));
    clock.now = start + 60;  // the minutely walk: nothing due yet
    ASSERT_TRUE(scansPast(pages.fetches));
    EXPECT_EQ(read(UnservedColumn::Tries), "1");
    clock.now = start + 90;  // the time the row shows
    EXPECT_TRUE(waitFor([&] { return read(UnservedColumn::Tries) == "2"; }));
    EXPECT_EQ(read(UnservedColumn::Settled).rfind(U("已发货 "), 0), 0u);
    EXPECT_EQ(mail.sent.size(), 2u);
}

// The time texts of the list read back as the moments they were written for.
TEST(UnservedTimeTest, ATimeTextReadsBackAsItsMoment) {
    for (const std::int64_t moment : {std::int64_t{0}, std::int64_t{951'782'400},
                                      std::int64_t{1'797'760'800}, std::int64_t{4'102'444'799}}) {
        EXPECT_EQ(UnservedTimeSeconds(UnservedTimeText(moment)), moment) << moment;
    }
    for (const char* text :
         {"", "2026-12-20", "2026-12-20 10:00:0x", "2026-13-20 10:00:00", "2026-12-20 10:00:00 "}) {
        EXPECT_EQ(UnservedTimeSeconds(text), std::nullopt) << text;
    }
}

TEST_F(UnservedTest, EachActionDoesItsPartAndIsThereAfterARestart) {
    test::TempFolder folder;
    const Text data = folder.file("data");
    {
        StoreHost files(data);
        for (const char* key : {"keyA", "keyC", "keyE", "keyF", "keyG"})
            files.store.List(ListKind::Products).AppendRows({{"", "1fcs", key, "0.01"}});
        files.store.List(ListKind::Products).AppendRows({{"", "5fcs", "keyB", "0.01"}});
        mail.results = {{MailOutcome::Refused, "451 later"},
                        {MailOutcome::Unknown, "no reply"},
                        {MailOutcome::Unknown, "no reply"}};
        DeliveryContext context{files, mail, "@qq.com", nullptr, nullptr, clock.function()};
        DeliverRecord(payment("TA", "a-1fcs|11x"), kNoRow, context);          // 备注无法识别
        DeliverRecord(payment("TB", "a-1fcs|222", "0.05"), kNoRow, context);  // 金额不符
        DeliverRecord(payment("TC", "a-1fcs|333"), kNoRow, context);          // 发送失败
        DeliverRecord(payment("TD", "a-9fcs|444"), kNoRow, context);          // 无此商品
        DeliverRecord(payment("TE", "a-1fcs|555"), kNoRow, context);          // 待确认 (keyA)
        DeliverRecord(payment("TF", "a-1fcs|666"), kNoRow, context);          // 待确认 (keyC)
        Desk desk(files, mail, clock);
        const std::size_t mailed = mail.sent.size();

        const UnservedAnswer corrected =
            desk.ask(UnservedAction::DeliverCorrected, "TA", {}, "11111");
        EXPECT_TRUE(corrected.done) << platform::gbkToUtf8(corrected.message);
        EXPECT_EQ(mail.sent.back().first, "11111@qq.com");
        // A corrected identifier whose price is still not the amount paid.
        const UnservedAnswer wrongAmount = desk.ask(UnservedAction::DeliverCorrected, "TB", "5fcs");
        EXPECT_FALSE(wrongAmount.done);
        EXPECT_EQ(wrongAmount.message, U("金额不符：价格 0.01，付款 0.05"));
        EXPECT_TRUE(desk.ask(UnservedAction::RetryNow, "TC").done);
        EXPECT_TRUE(desk.ask(UnservedAction::MarkHandled, "TD").done);
        // A row whose mail may have gone out gets no new key, only its own again.
        EXPECT_FALSE(desk.ask(UnservedAction::RetryNow, "TE").done);
        EXPECT_FALSE(desk.ask(UnservedAction::ResendSame, "TC").done);  // settled already
        const int sale = files.store.List(ListKind::Sold).FindRow(SoldColumn::TradeNumber, "TE");
        ASSERT_GE(sale, 0);
        const Text keyOfE(files.store.List(ListKind::Sold).ReadCell(sale, SoldColumn::Content));
        const int stock = files.store.List(ListKind::Products).RowCount();
        EXPECT_TRUE(desk.ask(UnservedAction::ResendSame, "TE").done);
        EXPECT_EQ(mail.sent.back().first, "555@qq.com");
        EXPECT_NE(mail.sent.back().second.find(keyOfE), Text::npos);
        EXPECT_EQ(files.store.List(ListKind::Products).RowCount(), stock);
        EXPECT_TRUE(desk.ask(UnservedAction::ConfirmDelivered, "TF").done);
        EXPECT_EQ(mail.sent.size(), mailed + 3);  // TA, TC, TE's same key
        files.store.WaitForWrites();
    }
    // The restart: every row as the actions left it, in the seller's file.
    StoreHost files(data);
    EXPECT_TRUE(files.store.UnreadableFiles().empty());
    const RecordList& unserved = files.store.List(ListKind::Unserved);
    const struct {
        const char* trade;
        const char* reason;
        const char* settled;
    } rows[] = {{"TA", "备注无法识别", "已发货 "}, {"TB", "金额不符", ""},
                {"TC", "发送失败", "已发货 "},     {"TD", "无此商品", "标记已处理 "},
                {"TE", "待确认", "已重新发送 "},   {"TF", "待确认", "已确认送达 "}};
    ASSERT_EQ(unserved.RowCount(), 6);
    for (const auto& row : rows) {
        EXPECT_EQ(cell(unserved, row.trade, UnservedColumn::Reason), U(row.reason)) << row.trade;
        EXPECT_EQ(cell(unserved, row.trade, UnservedColumn::Settled).rfind(U(row.settled), 0), 0u)
            << row.trade;
    }
    EXPECT_EQ(cell(unserved, "TB", UnservedColumn::Identifier), "5fcs");
    const RecordList& sold = files.store.List(ListKind::Sold);
    for (const char* trade : {"TA", "TC", "TE", "TF"}) {
        const int row = sold.FindRow(SoldColumn::TradeNumber, trade);
        ASSERT_GE(row, 0) << trade;
        EXPECT_EQ(sold.ReadCell(row, SoldColumn::Status).rfind(U("成功 "), 0), 0u) << trade;
        EXPECT_EQ(files.Ledger().Find(trade), TradeMail::Sent) << trade;
    }
    // Listed again (a history pass), a payment settled by hand is left alone.
    files.store.List(ListKind::Products).AppendRows({{"", "9fcs", "keyD", "0.01"}});
    DeliveryContext context{files, mail, "@qq.com", nullptr, nullptr, clock.function()};
    EXPECT_EQ(DeliverRecord(payment("TD", "a-9fcs|444"), kNoRow, context), DeliveryEnd::Handled);
    EXPECT_EQ(DeliverRecord(payment("TE", "a-1fcs|555"), kNoRow, context),
              DeliveryEnd::MailedBefore);
}

// What a kill leaves and the next start makes of it: the journal and the ledger are ahead of
// the 待处理 file, whose rows follow them at the start.
class UnservedAfterACrashTest : public UnservedTest {
  protected:
    // A start: the ledger as its file has it, the journal's sales noted and settled.
    void restart() {
        host.restartLedger(host.folder.file("mailed-trades.ledger"));
        NoteJournalSales(host.journal, host.Ledger());
        SettleInterruptedSales(host.journal, host.monitor, host.products, host.sold);
    }
    SaleStart startOf(const char* trade, const char* qq, const char* key) {
        return {trade,
                "1fcs",
                key,
                "0.01",
                Text(qq) + "@qq.com",
                "0.01",
                U("发送中 x"),
                1,
                "2026.12.20 10:00",
                U("a-1fcs|") + qq};
    }
};

// A refused mail whose 待处理 row the kill kept from its file: the lists are written one after
// another, and the monitor list's came first. The start puts the key back and leaves the
// payment 发送失败; it gets its row and its retries, as a refusal does.
TEST_F(UnservedAfterACrashTest, ARefusedMailWhoseRowNeverReachedItsFileGetsItsRetries) {
    host.sold.AppendRows({{"1", "2fcs", "old", "T0", "1@qq.com", "0.01", U("成功 ")}});
    host.addProduct("1fcs", "key1", "0.01");
    mail.results = {{MailOutcome::Refused, "451 later"}};
    deliver(payment("T1", "a-1fcs|111"));
    ASSERT_EQ(cell(host.unserved, "T1", UnservedColumn::Reason), U("发送失败"));
    // The kill: the journal still holds the sale and its refusal, the 待处理 file as before.
    host.unserved = RecordList(kUnservedListColumns);
    host.journal = {SaleStartEntry(startOf("T1", "111", "key1")), SaleFailedEntry("T1", true)};
    restart();
    Desk desk(host, mail, clock);
    ReconcileUnserved(desk.context);
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Reason), U("发送失败"));
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Identifier), "1fcs");
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::QqNumber), "111");
    clock.now += 24 * 3600;
    RunDueRetries(desk.context);
    ASSERT_FALSE(mail.sent.empty());
    EXPECT_EQ(mail.sent.back().first, "111@qq.com");
}

// A retry (or a restock's delivery, or a first delivery) whose mail went out, or may have,
// before the kill: the 待处理 file still says what it said before the try; the row then says
// what happened last, the try counted.
TEST_F(UnservedAfterACrashTest, AnOpenRowFollowsTheLedgerAtTheNextStart) {
    host.sold.AppendRows({{"1", "2fcs", "old", "T0", "1@qq.com", "0.01", U("成功 ")}});
    host.addProduct("1fcs", "key1", "0.01");
    host.addProduct("1fcs", "key2", "0.01");
    mail.results = {{MailOutcome::Refused, "451 later"}, {MailOutcome::Refused, "451 later"}};
    deliver(payment("T1", "a-1fcs|111"));  // 发送失败, ledger: refused
    deliver(payment("T2", "a-1fcs|222"));
    deliver(payment("T3", "a-2fcs|333"));  // 库存不足
    ASSERT_TRUE(host.journal.empty());
    // The kill: T1's retry and T3's restock delivery journaled, T2's retry mailed; the
    // 待处理 file as before.
    host.journal = {SaleStartEntry(startOf("T1", "111", "key1")),
                    SaleStartEntry(startOf("T2", "222", "key2")), SaleSentEntry("T2", U("成功 y")),
                    SaleStartEntry(startOf("T3", "333", "key3")),
                    SaleStartEntry(startOf("T4", "444", "key4"))};
    restart();
    Desk desk(host, mail, clock);
    ReconcileUnserved(desk.context);
    EXPECT_EQ(cell(host.unserved, "T2", UnservedColumn::Settled).rfind(U("已发货 "), 0), 0u);
    struct Case {
        const char* trade;
        const char* tries;  // the one the program ended in counted
    } cases[] = {{"T1", "2"}, {"T3", "1"}, {"T4", "1"}};
    for (const Case& c : cases) {
        EXPECT_EQ(cell(host.unserved, c.trade, UnservedColumn::Reason), U("待确认")) << c.trade;
        EXPECT_EQ(cell(host.unserved, c.trade, UnservedColumn::Detail), U("程序在发送中途结束"))
            << c.trade;  // not the refusal of the try before
        EXPECT_EQ(cell(host.unserved, c.trade, UnservedColumn::Tries), c.tries) << c.trade;
        EXPECT_EQ(cell(host.unserved, c.trade, UnservedColumn::NextTry), "") << c.trade;
    }
    // No try of its own, nor a new key by hand.
    const std::size_t mailed = mail.sent.size();
    clock.now += 24 * 3600;
    RunDueRetries(desk.context);
    EXPECT_FALSE(desk.ask(UnservedAction::RetryNow, "T1").done);
    EXPECT_EQ(mail.sent.size(), mailed);
}

// 标记已处理 is kept by the ledger: a kill before the 待处理 file was written, or a file that
// cannot be read at the start, and the next history pass still leaves the refunded buyer alone.
TEST_F(UnservedAfterACrashTest, APaymentSettledByHandGetsNoKeyWhateverBecameOfTheList) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "in the ledger's file" : "in the journal");
        const char* trade = committed ? "T2" : "T1";
        deliver(payment(trade, "a-9fcs|111"));  // 无此商品
        host.savesFail = !committed;            // killed before the files were written
        Desk desk(host, mail, clock);
        EXPECT_TRUE(desk.ask(UnservedAction::MarkHandled, trade).done);
        host.savesFail = false;
        host.unserved = RecordList(kUnservedListColumns);
        restart();
        host.addProduct("9fcs", "key9", "0.01");
        EXPECT_EQ(deliver(payment(trade, "a-9fcs|111")), DeliveryEnd::Handled);
        EXPECT_TRUE(mail.sent.empty());
        host.products = RecordList(kProductListColumns);
    }
}

// A correction is refused, whichever front end sent it, when a line of the list cannot hold it
// or its QQ number is one QQ never issues: the row stays as it was and nothing is mailed. The
// buyer's own QQ number given again is no correction, and keeps the memo's rule.
TEST_F(UnservedTest, ACorrectionTheListCannotHoldOrToAnUnissuedQqNumberIsRefused) {
    for (const char* key : {"key1", "key2", "key3"})
        host.addProduct("1fcs", key, "0.01");
    deliver(payment("T1", "a-9fcs|135792468"));  // 无此商品
    deliver(payment("T2", "a-9fcs|123"));        // 无此商品, a short QQ number
    Desk desk(host, mail, clock);
    const Text badQq = U("QQ号码应为5到11位数字，且第一位不是0");
    const Text badCell = U("识别符不能含有换行、空字符或“----”，也不能以“-”开头或结尾");
    const struct {
        Text identifier;
        Text qq;
        Text message;
    } refused[] = {
        {"1fcs", "0", badQq},
        {"1fcs", "1234", badQq},
        {"1fcs", "0123456", badQq},
        {"1fcs", "123456789012", badQq},
        {"1fcs", "12a45", badQq},
        {"1fcs", "12345\r\n", badQq},
        {"1f----cs", {}, badCell},
        {"1fcs\r\n", {}, badCell},
        {Text("1f\0cs", 5), {}, badCell},
        {"-1fcs", {}, badCell},
        {"1fcs-", {}, badCell},
    };
    for (const auto& c : refused) {
        const UnservedAnswer answer =
            desk.ask(UnservedAction::DeliverCorrected, "T1", c.identifier, c.qq);
        EXPECT_FALSE(answer.done) << c.identifier << " " << c.qq;
        EXPECT_EQ(answer.message, c.message) << c.identifier << " " << c.qq;
    }
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Identifier), "9fcs");
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::QqNumber), "135792468");
    EXPECT_TRUE(mail.sent.empty());

    EXPECT_TRUE(desk.ask(UnservedAction::DeliverCorrected, "T1", "1fcs", "12345678901").done);
    EXPECT_EQ(mail.sent.back().first, "12345678901@qq.com");
    EXPECT_TRUE(desk.ask(UnservedAction::DeliverCorrected, "T2", "1fcs", "123").done);
    EXPECT_EQ(mail.sent.back().first, "123@qq.com");
}

// A history pass lists the payment again: the seller's corrections stay, the row's detail too.
TEST_F(UnservedTest, AHistoryPassKeepsTheRowsCorrectionsAndATryKeepsItsDetail) {
    host.sold.AppendRows({{"1", "2fcs", "old", "T0", "1@qq.com", "0.01", U("成功 ")}});
    deliver(payment("T1", "a-9fcs|111"));  // 无此商品: the buyer meant 2fcs, sold out
    deliver(payment("T2", "a-1fcs 222"));  // no separator
    Desk desk(host, mail, clock);
    EXPECT_FALSE(desk.ask(UnservedAction::DeliverCorrected, "T1", "2fcs").done);
    const Text detail = cell(host.unserved, "T2", UnservedColumn::Detail);
    EXPECT_FALSE(desk.ask(UnservedAction::RetryNow, "T2").done);
    EXPECT_EQ(cell(host.unserved, "T2", UnservedColumn::Detail), detail);
    deliver(payment("T1", "a-9fcs|111"));
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Identifier), "2fcs");
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Reason), U("库存不足"));
    host.addProduct("2fcs", "key2", "0.01");
    desk.desk.Restocked("2fcs", "0.01");
    ServeUnserved(desk.context);
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].first, "111@qq.com");
}

// A trade a version before the list saw refused: listed for the seller, not mailed by itself
// (the seller may have served or refunded it long ago).
TEST_F(UnservedTest, ARefusalFromBeforeTheListIsListedAndNotTriedByItself) {
    host.addProduct("1fcs", "key1", "0.01");
    host.Ledger().Note("T1", TradeMail::Refused);
    EXPECT_EQ(deliver(payment("T1", "a-1fcs|111")), DeliveryEnd::MailedBefore);
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::Reason), U("发送失败"));
    EXPECT_EQ(cell(host.unserved, "T1", UnservedColumn::NextTry), "");
    Desk desk(host, mail, clock);
    clock.now += 24 * 3600;
    RunDueRetries(desk.context);
    EXPECT_TRUE(mail.sent.empty());
}

// A server that is down refuses each due mail after the same wait: one try per round, the
// others wait for the next, after the scan.
TEST_F(UnservedTest, ARoundOfRetriesEndsAtARefusal) {
    host.addProduct("1fcs", "key1", "0.01");
    host.addProduct("1fcs", "key2", "0.01");  // each refused mail keeps its key
    mail.results.assign(3, {MailOutcome::Refused, "connect: refused"});
    deliver(payment("T1", "a-1fcs|111"));
    deliver(payment("T2", "a-1fcs|222"));
    Desk desk(host, mail, clock);
    clock.now += 60;
    RunDueRetries(desk.context);
    EXPECT_EQ(mail.sent.size(), 3u);
    RunDueRetries(desk.context);  // the server is back
    EXPECT_EQ(mail.sent.size(), 4u);
    EXPECT_EQ(mail.sent.back().first, "222@qq.com");
}

// First paid, first served: a refused mail keeps its key for its buyer while the tries go on;
// the next buyer of the last key waits as 库存不足, and the key goes back once the first is
// settled by hand.
TEST_F(UnservedTest, ARefusedMailKeepsItsKeyForItsBuyer) {
    host.addProduct("1fcs", "key1", "0.01");
    mail.results.assign(1, {MailOutcome::Refused, "connect: refused"});
    Desk desk(host, mail, clock);
    DeliveryContext delivery = DeliveryContextOf(desk.context);
    const auto deliverHere = [&](const PaymentRecord& record) {
        return DeliverRecord(record, kNoRow, delivery);
    };
    EXPECT_EQ(deliverHere(payment("T1", "a-1fcs|111")), DeliveryEnd::Refused);
    EXPECT_EQ(host.products.RowCount(), 1);
    EXPECT_EQ(deliverHere(payment("T2", "a-1fcs|222")), DeliveryEnd::NoStock);
    EXPECT_EQ(cell(host.unserved, "T2", UnservedColumn::Reason), U("库存不足"));
    clock.now += 60;
    RunDueRetries(desk.context);
    ASSERT_EQ(mail.sent.size(), 2u);
    EXPECT_EQ(mail.sent.back().first, "111@qq.com");
    EXPECT_EQ(host.products.RowCount(), 0);

    // Settled by hand, the kept key is the next buyer's again.
    host.addProduct("1fcs", "key2", "0.01");
    mail.results.assign(1, {MailOutcome::Refused, "connect: refused"});
    EXPECT_EQ(deliverHere(payment("T3", "a-1fcs|333")), DeliveryEnd::Refused);
    EXPECT_TRUE(desk.ask(UnservedAction::MarkHandled, "T3").done);
    EXPECT_EQ(deliverHere(payment("T4", "a-1fcs|444")), DeliveryEnd::Sent);
    EXPECT_EQ(mail.sent.back().first, "444@qq.com");
}

// A restart does not give a refused mail's key to the next buyer either: the worker's start
// keeps a key again for each refused mail whose tries go on.
TEST_F(UnservedTest, ARestartKeepsTheRefusedMailsKeyForItsBuyer) {
    host.addProduct("1fcs", "key1", "0.01");
    mail.results.assign(1, {MailOutcome::Refused, "connect: refused"});
    {
        Desk before(host, mail, clock);
        DeliveryContext delivery = DeliveryContextOf(before.context);
        EXPECT_EQ(DeliverRecord(payment("T1", "a-1fcs|111"), kNoRow, delivery),
                  DeliveryEnd::Refused);
    }
    Desk restarted(host, mail, clock);
    StartUnserved(restarted.context);
    DeliveryContext delivery = DeliveryContextOf(restarted.context);
    EXPECT_EQ(DeliverRecord(payment("T2", "a-1fcs|222"), kNoRow, delivery), DeliveryEnd::NoStock);
    clock.now += 60;
    RunDueRetries(restarted.context);
    EXPECT_EQ(mail.sent.back().first, "111@qq.com");
}

// 确认已送达 keeps the time the mail was sent, the day the statistics count the sale.
TEST_F(UnservedTest, AConfirmedSaleKeepsTheTimeItsMailWasSent) {
    host.addProduct("1fcs", "key1", "0.01");
    mail.results.assign(1, {MailOutcome::Unknown, "no answer to the end of the data"});
    EXPECT_EQ(deliver(payment("T1", "a-1fcs|111")), DeliveryEnd::Unknown);
    ASSERT_EQ(host.sold.RowCount(), 1);
    host.sold.WriteCell(0, SoldColumn::Status, SaleBeingSentMark() + U("2026年12月20日10时5分"));
    Desk desk(host, mail, clock);
    EXPECT_TRUE(desk.ask(UnservedAction::ConfirmDelivered, "T1").done);
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Status),
              SaleSentMark() + U("2026年12月20日10时5分"));
}

// A restock the stop cut short waits on the desk; one a kill cut short is served by the next
// start, since the stock is there.
TEST_F(UnservedTest, ARestockCutShortIsServedLater) {
    host.sold.AppendRows({{"1", "1fcs", "old", "T0", "1@qq.com", "0.01", U("成功 ")}});
    deliver(payment("T1", "a-1fcs|111"));  // 库存不足
    {
        Desk stopped(host, mail, clock);
        ServeUnserved(stopped.context);
        host.addProduct("1fcs", "key1", "0.01");
        stopped.desk.Restocked("1fcs", "0.01");
        stopped.stop.Raise();
        ServeUnserved(stopped.context);
        EXPECT_TRUE(stopped.answers.empty());
        EXPECT_TRUE(stopped.desk.HasWork());
    }
    EXPECT_TRUE(mail.sent.empty());
    Desk restarted(host, mail, clock);
    ServeUnserved(restarted.context);
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].first, "111@qq.com");
}

}  // namespace
}  // namespace qelt
