// Payment to mail, in the sandbox, without the window: the real MonitorWorker and
// DeliverRecord, the real record-page request (FetchPage over HTTPS, the shared cookie store
// holding the sandbox's sign-in) and the real SmtpSession (STARTTLS) against the sandbox's
// record server and mail sink. A thread of its own stands in for the window's thread: every
// list step is handed over to it and waited for, as the window's RunOnUi does, and the lists
// are written to their files by the window's record store, as the window writes them.
//
// The figure: from the moment the fetch that shows a new payment has returned its page to
// the moment the mail sink has accepted the delivery mail (the end of SmtpSendTo), so the
// fetch itself is left out. Its parts: the program's work before the mail (scan, rows, stock
// lookup, the sale written to the journal ahead of the mail) and the SMTP exchange itself. The
// peer: the same exchange alone, SmtpSendTo over an open session to the same sink. Beside
// it, the longest any step held the window's thread: how long the window stalled.
//
// Arg 0: lists of a few hundred rows; arg 1: 100,000 rows in each list; arg 2: 1,000,000.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/sandbox_servers.h"
#include "mail/smtp_session.h"
#include "monitor/monitor_worker.h"
#include "platform/base/codepage.h"
#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "tests/monitor/record_page.h"
#include "tests/support/temp_folder.h"
#include "web/web_request.h"

namespace {

using qelt::RecordList;
using qelt::Text;
using qelt::bench::Clock;
using qelt::bench::MailSink;
using qelt::bench::RecordServer;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The window's thread, in small: runs the steps handed to it one at a time.
class UiThread {
  public:
    UiThread() : thread_([this] { serve(); }) {}
    ~UiThread() {
        post({});
        thread_.join();
    }
    void run(const std::function<void()>& step) {
        if (std::this_thread::get_id() == thread_.get_id()) {
            step();
            return;
        }
        std::promise<void> done;
        post([&] {
            const auto started = Clock::now();
            step();
            const auto took = Clock::now() - started;
            if (took > longest_.load()) longest_.store(took);
            done.set_value();
        });
        done.get_future().wait();
    }
    // The longest a step has held the thread so far: how long a window would have stalled.
    Clock::duration Longest() const { return longest_.load(); }
    // From here on: the deliveries' steps, not the start's (a walk over the lists, once).
    Clock::duration TakeLongest() { return longest_.exchange({}); }

  private:
    void post(std::function<void()> step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
        ready_.notify_one();
    }
    void serve() {
        while (true) {
            std::function<void()> step;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !steps_.empty(); });
                step = std::move(steps_.front());
                steps_.pop_front();
            }
            if (!step) return;
            step();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> steps_;
    std::atomic<Clock::duration> longest_{};
    std::thread thread_;
};

const Text& cardKey() {
    static const Text key = GBK("一号卡密-内容为") + "K7Q2-48000001-XM";
    return key;
}

// Every key its own, as a seller's stock holds them.
Text cardKey(int number) {
    return GBK("一号卡密-内容为") + "K7Q2-" + std::to_string(48000000 + number) + "-XM";
}

// The lists in the window's record store over a temporary folder: its writer thread does the
// delivery's writes as it does them for the window.
class BenchHost final : public qelt::MonitorHost, public qelt::RecordWrites {
  public:
    explicit BenchHost(int rows) : store_(folder_.path(), {}) {
        for (int i = 0; i < rows; ++i) {
            const Text trade = "2015022321001004" + std::to_string(100000000000 + i);
            addRow(
                list(qelt::ListKind::Monitor),
                {trade, "2015.02.23 10:05", GBK("转账-1ycs|135792468"), "1.00", GBK("发送成功")});
            addRow(list(qelt::ListKind::Sold),
                   {"1ycs", cardKey(i), trade, "135792468@qq.sandbox.test", "1.00",
                    GBK("成功 2015年2月23日9时5分")});
        }
        for (int i = 0; i < std::max(rows / 2, 50); ++i)
            addRow(list(qelt::ListKind::Products), {"2ycs", cardKey(rows + i), "2.00"});
        // A ledger as long as the sold list, as a program that made these sales has it.
        store_.Ledger().Load();
        qelt::NoteSoldTrades(store_.Ledger(), list(qelt::ListKind::Sold));
        store_.Ledger().Commit();
        // As the window's start does once it has loaded the files.
        store_.IndexSearchedColumns();
        store_.WaitForWrites();
    }
    void RunOnUi(const std::function<void(qelt::WindowSide&)>& step) override {
        ui_.run([&] {
            RunStep(step, {list(qelt::ListKind::Monitor),
                           list(qelt::ListKind::Products),
                           list(qelt::ListKind::Sold),
                           list(qelt::ListKind::Unserved),
                           *this,
                           store_.Ledger(),
                           {false, "|", {}, "seller", "@sandbox.test"}});
        });
    }
    void SaveLater(std::initializer_list<qelt::ListKind> order, qelt::AfterSave after) override {
        store_.SaveLater(order, after);
    }
    qelt::TradeLedger& Ledger() override { return store_.Ledger(); }
    // The store's append, noting how long the worker waited from the request until it was
    // durable.
    std::future<bool> AppendLater(const qelt::JournalEntry& entry) override {
        const auto asked = Clock::now();
        return std::async(std::launch::deferred,
                          [this, asked, durable = store_.AppendLater(entry)]() mutable {
                              const bool ok = durable.get();
                              lastJournal_ = Clock::now() - asked;
                              return ok;
                          });
    }
    // How long the last journal append took; read on the worker's thread, after it waited
    // for the sale written ahead of the mail.
    Clock::duration LastJournal() const { return lastJournal_; }
    // One product that the next payment buys, at the end of the stock as the seller adds it.
    void Restock() {
        ui_.run([&] {
            addRow(list(qelt::ListKind::Products), {"1ycs", cardKey(-1 - restocked_++), "1.00"});
        });
    }
    // count products that the next payments buy, as a seller's restock of one product.
    void Restock(int count) {
        ui_.run([&] {
            for (int i = 0; i < count; ++i) {
                addRow(list(qelt::ListKind::Products),
                       {"1ycs", cardKey(-1 - restocked_++), "1.00"});
            }
        });
    }
    Clock::duration LongestStall() const { return ui_.Longest(); }
    Clock::duration TakeLongestStall() { return ui_.TakeLongest(); }
    Text LastStatus() {
        Text status;
        ui_.run([&] {
            const RecordList& monitor = list(qelt::ListKind::Monitor);
            status = monitor.ReadCell(monitor.RowCount() - 1, qelt::MonitorColumn::Status);
        });
        return status;
    }

  private:
    RecordList& list(qelt::ListKind kind) { return store_.List(kind); }
    static void addRow(RecordList& list, const std::vector<Text>& cells) {
        const int row = list.AddRow();
        list.WriteCell(row, qelt::MonitorColumn::Number, qelt::toText(row + 1));
        for (std::size_t c = 0; c < cells.size(); ++c)
            list.WriteCell(row, static_cast<int>(c) + 1, cells[c]);
    }
    qelt::test::TempFolder folder_;
    qelt::RecordStore store_;
    int restocked_ = 0;
    std::atomic<Clock::duration> lastJournal_{};
    UiThread ui_;
};

// The record page as the program reads it, noting when each fetch has returned.
class TimedPage final : public qelt::PageSource {
  public:
    explicit TimedPage(Text address) : address_(std::move(address)) {}
    qelt::FetchedPage Fetch(const qelt::StopRequest& stop) override {
        Text page = qelt::bytesToText(qelt::FetchPage(address_, &stop.Flag()));
        std::lock_guard lock(mutex_);
        lastReturn_ = Clock::now();
        return page;
    }
    Clock::time_point LastReturn() {
        std::lock_guard lock(mutex_);
        return lastReturn_;
    }

  private:
    Text address_;
    std::mutex mutex_;
    Clock::time_point lastReturn_;
};

struct Delivery {
    Clock::time_point fetched, mailStarted, mailAccepted;
    Clock::duration savedAhead;  // the sale written to the journal before the mail
    qelt::MailResult result;
};

class TimedMail final : public qelt::MailSender {
  public:
    TimedMail(qelt::SmtpSession& session, TimedPage& page, const BenchHost& host)
        : session_(session), page_(page), host_(host) {}
    qelt::MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                          const Text& sender) override {
        Delivery d;
        // The worker runs fetch, scan and delivery in turn, so the last fetch is this one's.
        d.fetched = page_.LastReturn();
        d.mailStarted = Clock::now();
        d.savedAhead = host_.LastJournal();
        d.result = qelt::SmtpSendTo(session_, subject, body, recipient, sender);
        d.mailAccepted = Clock::now();
        std::lock_guard lock(mutex_);
        deliveries_.push_back(d);
        arrived_.notify_all();
        return d.result;
    }
    std::optional<Delivery> WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [&] { return deliveries_.size() >= count; }))
            return std::nullopt;
        return deliveries_[count - 1];
    }

  private:
    qelt::SmtpSession& session_;
    TimedPage& page_;
    const BenchHost& host_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Delivery> deliveries_;
};

struct Sandbox {
    RecordServer web;
    MailSink mail{true};
    Sandbox() {
        qelt::platform::setHttpCaFile(web.caFile);
        qelt::platform::StoredCookie signIn;
        signIn.domain = "127.0.0.1";
        signIn.secure = true;
        signIn.httpOnly = true;
        signIn.name = "ALIPAYJSESSIONID";
        signIn.value = RecordServer::kSession;
        qelt::platform::CookieStore::instance().apply({{signIn}, {}});
    }
    Text address() const {
        return "https://127.0.0.1:" + std::to_string(web.server->port()) +
               "/consume/record/items.htm";
    }
};

// QELT_BENCH_POLL_MS: the wait between two scans (20 ms unless given).
int pollMs() {
    const char* given = std::getenv("QELT_BENCH_POLL_MS");
    return given ? std::atoi(given) : 20;
}

Sandbox& sandbox() {
    static Sandbox s;
    return s;
}

int rowsOf(std::int64_t arg) {
    return arg == 0 ? 300 : arg == 1 ? 100000 : 1000000;
}

void BM_PaymentToMail(benchmark::State& state) {
    Sandbox& box = sandbox();
    BenchHost host(rowsOf(state.range(0)));
    qelt::SmtpSession session;
    qelt::SmtpSecurity security{qelt::MailSecurity::StartTls, box.mail.caFile};
    if (!qelt::SmtpConnect(session, "127.0.0.1", box.mail.server->port(), MailSink::kUser,
                           MailSink::kPassword, std::nullopt, security)) {
        state.SkipWithError("SmtpConnect failed");
        return;
    }
    TimedPage page(box.address());
    TimedMail mail(session, page, host);
    qelt::StopRequest stop;
    // A short wait between scans, so that a payment is picked up soon; the scan is the same.
    qelt::WorkerContext context{host, page, mail, "@qq.sandbox.test", stop, {}, pollMs(), 0};
    const std::size_t seenBefore = box.web.server->eventCount();
    std::thread worker([&] { qelt::MonitorWorker(context); });
    // A payment made before the baseline fetch would count as already listed: wait for the
    // baseline and the first scan.
    const auto isFetch = [](const std::string& line) { return line.rfind("FETCH ", 0) == 0; };
    auto first = box.web.server->waitFor(seenBefore, isFetch, std::chrono::seconds(20));
    auto second = first ? box.web.server->waitFor(seenBefore + 1, isFetch, std::chrono::seconds(20))
                        : std::nullopt;
    if (!second || second->line.find(" ok") == std::string::npos) {
        stop.Raise();
        worker.join();
        state.SkipWithError("the worker does not read the record page");
        return;
    }

    const Clock::duration startStall = host.TakeLongestStall();
    double beforeMail = 0, savedAhead = 0, inMail = 0;
    std::size_t delivered = 0;
    for (auto _ : state) {
        host.Restock();
        box.web.server->send("pay - 1.00 转账-1ycs|135792468");
        const auto d = mail.WaitFor(++delivered, std::chrono::seconds(20));
        if (!d || d->result.outcome != qelt::MailOutcome::Sent) {
            state.SkipWithError(d ? "the delivery mail failed" : "no delivery came");
            break;
        }
        state.SetIterationTime(seconds(d->mailAccepted - d->fetched));
        beforeMail += seconds(d->mailStarted - d->fetched);
        savedAhead += seconds(d->savedAhead);
        inMail += seconds(d->mailAccepted - d->mailStarted);
    }
    stop.Raise();
    worker.join();
    if (delivered > 0 && host.LastStatus() != GBK("发送成功"))
        state.SkipWithError("the payment's row does not read 发送成功");
    const double n = static_cast<double>(std::max<std::size_t>(delivered, 1));
    state.counters["before_mail_ms"] = 1000 * beforeMail / n;
    state.counters["saved_ahead_ms"] = 1000 * savedAhead / n;
    state.counters["mail_ms"] = 1000 * inMail / n;
    state.counters["window_stall_ms"] = 1000 * seconds(host.LongestStall());
    state.counters["start_stall_ms"] = 1000 * seconds(startStall);
}

// The peer: the delivery mail alone over an open session to the same sink.
void BM_MailAlone(benchmark::State& state) {
    Sandbox& box = sandbox();
    qelt::SmtpSession session;
    qelt::SmtpSecurity security{qelt::MailSecurity::StartTls, box.mail.caFile};
    if (!qelt::SmtpConnect(session, "127.0.0.1", box.mail.server->port(), MailSink::kUser,
                           MailSink::kPassword, std::nullopt, security)) {
        state.SkipWithError("SmtpConnect failed");
        return;
    }
    const Text subject = qelt::DeliveryMailSubject(cardKey());
    const Text body = qelt::DeliveryMailBody(cardKey(), "2015022321001004100000000001");
    for (auto _ : state) {
        if (!qelt::SmtpSendTo(session, subject, body, "135792468@qq.sandbox.test",
                              "seller@sandbox.test")
                 .error.empty()) {
            state.SkipWithError("SmtpSendTo failed");
            break;
        }
    }
}

// A record page of 20,000 records (about 15 MB: the rows without the furniture between them),
// served from memory, so that only the worker's own processing is timed. Each Fetch waits
// for the benchmark's go, and notes when it was called and when it returned.
class LongPage final : public qelt::PageSource {
  public:
    explicit LongPage(int records) {
        page_ = "<html><body><table id=\"tradeRecordsIndex\"><tbody>\r\n";
        for (const qelt::test::PageRow& row : qelt::test::sampleRows(records))
            page_ += qelt::test::recordRow(row);
        page_ += "</tbody></table><div class=\"page\">" + GBK("第1-20条，共") +
                 std::to_string(records) + GBK(" 条") + "</div></body></html>\r\n";
    }
    std::size_t Bytes() const { return page_.size(); }
    qelt::FetchedPage Fetch(const qelt::StopRequest& stop) override {
        std::unique_lock lock(mutex_);
        called_.push_back(Clock::now());
        changed_.notify_all();
        changed_.wait(lock, [&] { return allowed_ >= called_.size() || stop.Raised(); });
        if (stop.Raised()) return {};
        Text page = page_;
        returned_.push_back(Clock::now());
        return page;
    }
    // Lets the next fetch return, and waits until the worker has processed its page: until
    // it calls the one after. The processing time, from the page's return to that call.
    Clock::duration Cycle() {
        std::unique_lock lock(mutex_);
        ++allowed_;
        changed_.notify_all();
        const std::size_t next = allowed_ + 1;
        changed_.wait(lock, [&] { return called_.size() >= next; });
        return called_[next - 1] - returned_[next - 2];
    }
    void Release() {
        std::lock_guard lock(mutex_);
        allowed_ = static_cast<std::size_t>(-1);
        changed_.notify_all();
    }

  private:
    Text page_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t allowed_ = 0;
    std::vector<Clock::time_point> called_, returned_;
};

class NoMail final : public qelt::MailSender {
  public:
    qelt::MailResult Send(const Text&, const Text&, const Text&, const Text&) override {
        return {qelt::MailOutcome::Refused, "550 no mail"};
    }
};

// The process's resident memory in KiB, now ("VmRSS") or at its peak ("VmHWM"), which
// ResetPeakMemory sets back to now.
long memoryKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A poll cycle over a page of 20,000 records that are all in the baseline already, as every
// cycle of a seller with a long record page is, and the monitor list of 100,000 rows: the time
// from the page's return to the next fetch, and the memory taken meanwhile beyond what the
// process held before. Iteration 0 is the baseline's processing, left out of the figure.
void BM_LongRecordPage(benchmark::State& state) {
    LongPage page(static_cast<int>(state.range(0)));
    BenchHost host(100000);
    NoMail mail;
    qelt::StopRequest stop;
    qelt::WorkerContext context{host, page, mail, "@qq.sandbox.test", stop, {}, 0, 0};
    const long before = memoryKib("VmRSS");
    ResetPeakMemory();
    std::thread worker([&] { qelt::MonitorWorker(context); });
    page.Cycle();  // the baseline
    for (auto _ : state)
        state.SetIterationTime(seconds(page.Cycle()));
    const long peak = memoryKib("VmHWM");
    stop.Raise();
    page.Release();
    worker.join();
    state.counters["page_mb"] = static_cast<double>(page.Bytes()) / 1e6;
    state.counters["memory_mib"] = static_cast<double>(peak - before) / 1024;
}

// The record page from memory: the page set last, noting when a fetch first returned it.
class SwitchedPage final : public qelt::PageSource {
  public:
    qelt::FetchedPage Fetch(const qelt::StopRequest&) override {
        std::lock_guard lock(mutex_);
        if (!servedSince_) {
            servedSince_ = true;
            firstServed_ = Clock::now();
        }
        return page_;
    }
    void Set(Text page) {
        std::lock_guard lock(mutex_);
        page_ = std::move(page);
        servedSince_ = false;
    }
    Clock::time_point FirstServed() {
        std::lock_guard lock(mutex_);
        return firstServed_;
    }

  private:
    std::mutex mutex_;
    Text page_;
    bool servedSince_ = false;
    Clock::time_point firstServed_;
};

// Every mail over one open session to the sink, noting when the last was accepted.
class CountedMail final : public qelt::MailSender {
  public:
    explicit CountedMail(qelt::SmtpSession& session) : session_(session) {}
    qelt::MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                          const Text& sender) override {
        qelt::MailResult result = qelt::SmtpSendTo(session_, subject, body, recipient, sender);
        std::lock_guard lock(mutex_);
        if (result.outcome == qelt::MailOutcome::Sent)
            ++sent_;
        else
            ++failed_;
        last_ = Clock::now();
        arrived_.notify_all();
        return result;
    }
    // Until count mails were tried in all; the time the last was accepted, none on a timeout
    // or a failed mail.
    std::optional<Clock::time_point> WaitFor(int count, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [&] { return sent_ + failed_ >= count; }) ||
            failed_ > 0) {
            return std::nullopt;
        }
        return last_;
    }

  private:
    qelt::SmtpSession& session_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int sent_ = 0, failed_ = 0;
    Clock::time_point last_;
};

// Trade numbers the lists of BenchHost do not hold.
Text newTrade(int number) {
    return "2016010121001004" + std::to_string(200000000000 + number);
}

// 200 payments that one scan finds at once (a promotion's first minute): from the fetch that
// returned them to the last mail accepted, each over the one session in the page's order, the
// lists of 100,000 or 1,000,000 rows written by the record store as the program writes them.
// The page lists 20 payments of the lists' sales below the new ones. Target: < 1 s.
void BM_BurstToLastMail(benchmark::State& state) {
    constexpr int kBurst = 200;
    Sandbox& box = sandbox();
    const int rows = rowsOf(state.range(0));
    BenchHost host(rows);
    qelt::SmtpSession session;
    qelt::SmtpSecurity security{qelt::MailSecurity::StartTls, box.mail.caFile};
    if (!qelt::SmtpConnect(session, "127.0.0.1", box.mail.server->port(), MailSink::kUser,
                           MailSink::kPassword, std::nullopt, security)) {
        state.SkipWithError("SmtpConnect failed");
        return;
    }
    std::vector<qelt::test::PageRow> sold;
    for (int i = 0; i < 20; ++i) {
        sold.push_back({"2015022321001004" + std::to_string(100000000000 + rows - 1 - i),
                        "2015.02.23 10:05", GBK("转账-1ycs|135792468"), "1.00"});
    }
    SwitchedPage page;
    page.Set(qelt::test::recordPage(sold));
    CountedMail mail(session);
    qelt::StopRequest stop;
    qelt::WorkerContext context{host, page, mail, "@qq.sandbox.test", stop, {}, pollMs(), 0};
    std::thread worker([&] { qelt::MonitorWorker(context); });
    // The baseline and a scan after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + 2 * pollMs()));
    host.TakeLongestStall();
    int mailed = 0, burst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host.Restock(kBurst);
        std::vector<qelt::test::PageRow> listed;
        for (int i = 0; i < kBurst; ++i) {
            listed.push_back({newTrade(burst * kBurst + kBurst - 1 - i), "2016.01.01 10:05",
                              GBK("转账-1ycs|135792468"), "1.00"});
        }
        listed.insert(listed.end(), sold.begin(), sold.end());
        ++burst;
        page.Set(qelt::test::recordPage(listed));
        state.ResumeTiming();
        mailed += kBurst;
        const auto last = mail.WaitFor(mailed, std::chrono::seconds(120));
        if (!last) {
            state.SkipWithError("the burst's mails did not all go out");
            break;
        }
        state.SetIterationTime(seconds(*last - page.FirstServed()));
    }
    stop.Raise();
    worker.join();
    state.counters["payments"] = kBurst;
    state.counters["window_stall_ms"] = 1000 * seconds(host.LongestStall());
}

BENCHMARK(BM_PaymentToMail)->Arg(0)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentToMail)->Arg(1)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaymentToMail)->Arg(2)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstToLastMail)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MailAlone)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongRecordPage)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
