// The program left running, as a seller leaves it: it monitors the sandbox's record page while
// a payment comes every few seconds, with quiet stretches in between, and the mail sink drops
// every session idle for a while, so the session must be opened again for the next mail.
// At the end it prints the figures: deliveries, failures, the program's resident memory at the
// start, after the warm-up and at the end, and its processor time in the quiet stretches.
//
// Runs only on demand: QELT_SOAK_MINUTES sets the length (tools/soak-run runs an hour). The
// program runs in a child process (this test binary started again with the child's filter),
// so that its memory and processor time can be read from /proc.
//
// The bound: the resident memory grows by less than kGrowthBoundKiB from the end of the first
// cycle (TLS, the session's reopening and the lists' views all in use) to the end of the run.
#include <QApplication>
#include <QCheckBox>
#include <QSocketNotifier>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/qt/message_box_recorder.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "tests/shell/program_child.h"
#include "tests/shell/road_fixture.h"
#include "tests/shell/window_fixture.h"
#include "web/web_request.h"

namespace qelt::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr const char* kChildVariable = "QELT_SOAK_CHILD_SETTINGS";
constexpr long kGrowthBoundKiB = 20 * 1024;

// One cycle: payments every few seconds, then a quiet stretch longer than the sink's idle
// limit, in which only the scans run.
constexpr seconds kBusy{120};
constexpr seconds kQuiet{40};
// The quiet stretch is measured once the last payment's scan and mail are surely over.
constexpr seconds kQuietSettle{12};

int environmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The program as the seller runs it: signed in and monitoring, until its input closes; then
// the window closes as when the seller closes it.
TEST(SoakChild, RunsTheProgram) {
    const std::optional<Settings> given = ChildSettings(kChildVariable);
    if (!given) GTEST_SKIP() << "runs only as the soak test's child";
    SignedInProgram program(*given);
    Application& app = program.app;
    app.Window().StartButton()->click();

    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) loop.quit();
    });
    loop.exec();
    app.Window().close();
    for (const auto& shown : program.boxes.Shown())
        std::cout << "BOX " << platform::gbkToUtf8(shown.text) << std::endl;
}

struct ProcessFigures {
    long rssKiB = 0;
    long peakKiB = 0;
    long cpuTicks = 0;  // user and system time of all its threads
};

ProcessFigures figuresOf(pid_t pid) {
    ProcessFigures f;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) f.rssKiB = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) f.peakKiB = std::atol(line.c_str() + 6);
    }
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // Fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> values;
    for (std::string v; fields >> v;)
        values.push_back(v);
    if (values.size() > 12)
        f.cpuTicks = std::atol(values[11].c_str()) + std::atol(values[12].c_str());
    return f;
}

std::string mebibytes(long kib) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(1);
    out << kib / 1024.0 << " MiB";
    return out.str();
}

std::string seconds3(double value) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(3);
    out << value;
    return out.str();
}

class SoakTest : public testing::Test {
  protected:
    SoakTest()
        : minutes_(environmentNumber("QELT_SOAK_MINUTES", 0)),
          certs_(makeFolder(temp_.path() + "/certs")),
          web_("tools/sandbox/record_server.py", {"--cert-dir", certs_, "--limit", limit()}),
          mail_(
              "tools/sandbox/mail_sink.py",
              {"--password", "pw-soak", "--mail-dir", makeFolder(temp_.path() + "/mail"),
               "--cert-dir", certs_, "--drop-idle",
               std::to_string(environmentNumber("QELT_SOAK_DROP_IDLE", 20)), "--limit", limit()}) {}

    static std::string makeFolder(const std::string& path) {
        std::filesystem::create_directories(path);
        return path;
    }
    std::string limit() const { return std::to_string(minutes_ * 60 + 900); }

    // The program with stock for every payment, its input on a pipe that ends it.
    pid_t startChild(int keys) {
        const std::string data = makeFolder(temp_.path() + "/data");
        std::string stock;
        for (int k = 0; k < keys; ++k)
            stock += "1fcs----SOAK-KEY-" + std::to_string(k) + "----0.01\r\n";
        EXPECT_TRUE(writeFile(RecordFilePath(data, ProductRecordFileName()), stock));

        Settings child = SandboxSettings(web_.port(), mail_.port(), certs_, "pw-soak");
        child.Set("DataFolder", data);
        const std::string config = temp_.file("child.ini");
        WriteChildSettings(config, child);
        const Child started = StartChild("SoakChild.RunsTheProgram", kChildVariable, config,
                                         temp_.file("child.log"), true);
        toChild_ = started.input;
        return started.pid;
    }

    // Closes the child's input: the program closes its window and ends. Its exit status.
    int endChild(pid_t pid) {
        ::close(toChild_);
        toChild_ = -1;
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end within a minute of its input closing";
        return status;
    }

    static bool running(pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }

    // Sleeps until the moment, keeping the peers' output read.
    void sleepUntil(Clock::time_point moment) {
        while (Clock::now() < moment) {
            web_.drain();
            mail_.drain();
            std::this_thread::sleep_for(
                std::min<Clock::duration>(moment - Clock::now(), std::chrono::milliseconds(500)));
        }
    }

    std::map<std::string, int> mailsPerTrade() {
        std::map<std::string, int> perTrade;
        for (const auto& line : mail_.lines("MAIL ")) {
            std::istringstream words(line);
            std::string tag, from, to, trade;
            words >> tag >> from >> to >> trade;
            ++perTrade[trade];
        }
        return perTrade;
    }

    int minutes_;
    TempFolder temp_;
    std::string certs_;
    Peer web_;
    Peer mail_;
    int toChild_ = -1;
};

TEST_F(SoakTest, DeliversEveryPaymentForHoursWithinItsMemoryBound) {
    if (minutes_ <= 0) GTEST_SKIP() << "set QELT_SOAK_MINUTES to run it (tools/soak-run)";
    const int paymentSeconds = std::max(1, environmentNumber("QELT_SOAK_PAYMENT_SECONDS", 3));
    const auto cycle = kBusy + kQuiet;
    const int paymentsAtMost = static_cast<int>(minutes_ * 60 / paymentSeconds) + 10;
    const pid_t child = startChild(paymentsAtMost + 50);
    ASSERT_GT(child, 0);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);

    // The sign-in's redirect, the baseline and the first scan: from now on every payment is new.
    const auto signInDeadline = Clock::now() + seconds(60);
    while (web_.lines("FETCH ").size() < 3 && Clock::now() < signInDeadline)
        sleepUntil(Clock::now() + std::chrono::milliseconds(200));
    ASSERT_GE(web_.lines("FETCH ").size(), 3u) << "the program did not start monitoring";
    const ProcessFigures atStart = figuresOf(child);

    const auto begin = Clock::now();
    const auto end = begin + std::chrono::minutes(minutes_);
    std::vector<std::string> trades;
    ProcessFigures afterWarmUp{};
    bool warm = false;
    long quietTicks = 0;
    Clock::duration quietTime{};
    int cycles = 0;
    for (auto cycleStart = begin; cycleStart < end && running(child); cycleStart += cycle) {
        const auto busyEnd = std::min(cycleStart + kBusy, end);
        for (auto next = cycleStart; next < busyEnd; next += seconds(paymentSeconds)) {
            sleepUntil(next);
            const std::string answer = web_.command("pay - 0.01 " + std::string("转账-1fcs|") +
                                                    std::to_string(100000 + trades.size()));
            ASSERT_EQ(answer.rfind("OK pay ", 0), 0u) << answer;
            trades.push_back(answer.substr(7));
        }
        const auto quietFrom = busyEnd + kQuietSettle;
        const auto quietTo = std::min(cycleStart + cycle, end + kQuiet);
        sleepUntil(quietFrom);
        const long ticksBefore = figuresOf(child).cpuTicks;
        sleepUntil(quietTo);
        quietTicks += figuresOf(child).cpuTicks - ticksBefore;
        quietTime += quietTo - quietFrom;
        ++cycles;
        const ProcessFigures now = figuresOf(child);
        if (!warm) {
            afterWarmUp = now;
            warm = true;
        }
        const auto elapsed = std::chrono::duration_cast<seconds>(Clock::now() - begin).count();
        std::cout << "[soak] " << elapsed / 60 << " min " << elapsed % 60 << " s: payments "
                  << trades.size() << ", mails " << mail_.lines("MAIL ").size() << ", RSS "
                  << mebibytes(now.rssKiB) << std::endl;
    }
    ASSERT_TRUE(running(child)) << "the program ended by itself";
    const ProcessFigures atEnd = figuresOf(child);
    const int status = endChild(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    mail_.drain();

    // Deliveries from the sink, failures from the monitor list the program saved.
    const auto perTrade = mailsPerTrade();
    int delivered = 0, duplicates = 0;
    for (const std::string& trade : trades) {
        const auto found = perTrade.find(trade);
        if (found == perTrade.end()) continue;
        ++delivered;
        duplicates += found->second > 1;
    }
    RecordList monitor(kMonitorListColumns);
    LoadRecordFile(monitor, RecordFilePath(temp_.path() + "/data", MonitorRecordFileName()));
    int failures = 0;
    for (int row = 0; row < monitor.RowCount(); ++row)
        failures += monitor.ReadCell(row, MonitorColumn::Status) == GBK("发送失败");
    int fetchFailures = 0;
    for (const auto& line : web_.lines("FETCH "))
        fetchFailures += line.find(" ok") == std::string::npos;
    const int drops = static_cast<int>(mail_.lines("DROP idle").size());
    int logins = 0;
    for (const auto& line : mail_.lines("AUTH "))
        logins += line.ends_with(" ok");
    std::ifstream log(temp_.file("child.log"));
    std::vector<std::string> shown;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("BOX ", 0) == 0) shown.push_back(line.substr(4));
    }

    const double quietSeconds = std::chrono::duration<double>(quietTime).count();
    const double quietCpuSeconds = static_cast<double>(quietTicks) / ticksPerSecond;
    const long growth = atEnd.rssKiB - afterWarmUp.rssKiB;
    std::cout << "[soak] figures after " << minutes_ << " min (" << cycles << " cycles of "
              << kBusy.count() << " s with a payment every " << paymentSeconds << " s and "
              << kQuiet.count() << " s quiet):\n"
              << "  payments: " << trades.size() << ", deliveries: " << delivered
              << ", failures: " << failures
              << ", undelivered: " << static_cast<int>(trades.size()) - delivered
              << ", duplicates: " << duplicates << "\n"
              << "  record-page fetches: " << web_.lines("FETCH ").size()
              << " (not ok: " << fetchFailures << "), idle sessions dropped by the sink: " << drops
              << ", mail logins (the first included): " << logins << "\n"
              << "  resident memory: start " << mebibytes(atStart.rssKiB) << ", after warm-up "
              << mebibytes(afterWarmUp.rssKiB) << ", end " << mebibytes(atEnd.rssKiB)
              << ", growth after warm-up " << mebibytes(growth) << " (bound "
              << mebibytes(kGrowthBoundKiB) << "), peak " << mebibytes(atEnd.peakKiB) << "\n"
              << "  processor time while quiet: " << seconds3(quietCpuSeconds) << " s in "
              << seconds3(quietSeconds) << " s ("
              << seconds3(100.0 * quietCpuSeconds / std::max(quietSeconds, 1.0))
              << " % of one core); over the whole run "
              << seconds3(static_cast<double>(atEnd.cpuTicks - atStart.cpuTicks) / ticksPerSecond)
              << " s" << std::endl;

    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(delivered, static_cast<int>(trades.size()));
    EXPECT_LT(growth, kGrowthBoundKiB);
    EXPECT_TRUE(shown.empty()) << "the program showed a box: " << shown.front();
    // The sink dropped the session in the quiet stretches, and the program logged in again.
    if (cycles > 1) {
        EXPECT_GT(drops, 0);
        EXPECT_GT(logins, 1);
    }
}

}  // namespace
}  // namespace qelt::test
