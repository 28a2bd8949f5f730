#include "tests/headless/headless_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/http/http_client.h"
#include "records/record_file.h"
#include "settings/settings.h"
#include "tests/support/file_helpers.h"
#include "web/cookie_jar.h"
#include "web/web_request.h"

namespace qelt::test {

namespace {

constexpr const char* kPassword = "pw-headless";

std::string makeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

// The child's side of a fork: the data folder and the mail password in its environment,
// then the program.
[[noreturn]] void execHeadless(const std::string& dataFolder, std::vector<std::string> args) {
    setenv("QELT_DATA_FOLDER", dataFolder.c_str(), 1);
    setenv("QELT_MAIL_PASSWORD", kPassword, 1);
    args.insert(args.begin(), QELT_HEADLESS_PROGRAM);
    std::vector<char*> raw;
    for (auto& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
}

}  // namespace

SandboxPeer::SandboxPeer(const std::string& script, const std::vector<std::string>& args)
    : server_(script, args) {}

std::string SandboxPeer::command(const std::string& line) {
    server_.send(line);
    while (auto answer = server_.readLine(std::chrono::seconds(10))) {
        if (answer->rfind("OK", 0) == 0 || answer->rfind("ERROR", 0) == 0) return *answer;
        lines_.push_back(*answer);
    }
    return "ERROR no answer";
}

std::vector<std::string> SandboxPeer::lines(const std::string& prefix) {
    while (auto line = server_.readLine(std::chrono::milliseconds(0)))
        lines_.push_back(*line);
    std::vector<std::string> found;
    for (const auto& line : lines_) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

ServiceProcess::ServiceProcess(const std::string& dataFolder,
                               const std::vector<std::string>& extraArgs) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> args{"--headless", "--scan-every-ms", "200"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 2);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        close(out[0]);
        close(out[1]);
        execHeadless(dataFolder, args);
    }
    close(out[1]);
    fromChild_ = out[0];
}

ServiceProcess::~ServiceProcess() {
    // The log of a service whose test failed says what it did.
    if (testing::Test::HasFailure()) {
        readAvailable(0);
        for (const std::string& line : log_)
            std::printf("service: %s\n", line.c_str());
    }
    if (status_ < 0 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fromChild_ >= 0) close(fromChild_);
}

void ServiceProcess::readAvailable(int timeoutMs) {
    pollfd wanted{fromChild_, POLLIN, 0};
    if (poll(&wanted, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(fromChild_, buffer, sizeof buffer);
    if (n <= 0) return;
    pending_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        log_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
}

bool ServiceProcess::logHas(const std::string& text) const {
    for (const auto& line : log_) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

bool ServiceProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!logHas(text)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (status_ < 0 && waitpid(pid_, &status_, WNOHANG) == 0) status_ = -1;
        readAvailable(50);
        if (status_ >= 0) {
            readAvailable(0);
            if (!logHas(text)) return false;
        }
    }
    return true;
}

void ServiceProcess::signal(int number) {
    kill(pid_, number);
}

int ServiceProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (status_ < 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) return -1;
        readAvailable(20);
    }
    // The rest of the log: the pipe closes as the process ends.
    for (int i = 0; i < 100; ++i) {
        pollfd wanted{fromChild_, POLLIN, 0};
        if (poll(&wanted, 1, 0) <= 0) break;
        const std::size_t before = log_.size() + pending_.size();
        readAvailable(0);
        if (log_.size() + pending_.size() == before) break;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

CommandRun RunHeadlessCommand(const std::string& dataFolder, const std::vector<std::string>& words,
                              const std::string& input, std::chrono::milliseconds limit) {
    const std::string base = dataFolder + "/../command-" + std::to_string(getpid());
    put(base + ".in", input);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((base + ".in").c_str(), O_RDONLY);
        const int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execHeadless(dataFolder, words);
    }
    CommandRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = contentOf(base + ".out");
    run.err = contentOf(base + ".err");
    return run;
}

FolderLists ReadLists(const std::string& dataFolder) {
    FolderLists lists;
    LoadRecordFile(lists.monitor, RecordFilePath(dataFolder, MonitorRecordFileName()));
    LoadRecordFile(lists.products, RecordFilePath(dataFolder, ProductRecordFileName()));
    LoadRecordFile(lists.sold, RecordFilePath(dataFolder, SoldRecordFileName()));
    return lists;
}

HeadlessRoad::HeadlessRoad()
    : certs(makeFolder(temp.path() + "/certs")),
      data(makeFolder(temp.path() + "/data")),
      web("tools/sandbox/record_server.py", {"--cert-dir", certs}),
      mail("tools/sandbox/mail_sink.py", {"--password", kPassword, "--mail-dir",
                                          makeFolder(temp.path() + "/mail"), "--cert-dir", certs}) {
    const std::string site = "https://127.0.0.1:" + std::to_string(web.port());
    put(data + "/qelt.ini", "RecordPageAddress=" + site + "/consume/record/items.htm\n" +
                                "MailServer=127.0.0.1\nMailPort=" + std::to_string(mail.port()) +
                                "\nMailSecurity=starttls\nCaFile=" + certs + "/ca.pem\n" +
                                "DefaultMailProvider=@sandbox.test\nDefaultMailAccount=seller\n" +
                                "BuyerMailSuffix=@qq.sandbox.test\n");
    // Signs in as the window's login browser does, on a desktop: the sign-in goes to the jar
    // in the data folder, opened as the window opens it, which the service reads at start.
    platform::setHttpCaFile(certs + "/ca.pem");
    OpenCookieJar(data, Settings::Load(data), {});
    FetchPage(site + "/login/homeB.htm?redirectType=parent&auto=1");
}

std::unique_ptr<ServiceProcess> HeadlessRoad::startService() {
    auto service = std::make_unique<ServiceProcess>(data);
    // The first record page read is the baseline: payments after it are delivered.
    EXPECT_TRUE(service->waitForLog("记录页已应答")) << "no baseline";
    return service;
}

std::string HeadlessRoad::pay(const std::string& amount, const std::string& memo) {
    const std::string answer = web.command("pay - " + amount + " " + memo);
    EXPECT_EQ(answer.rfind("OK pay ", 0), 0u) << answer;
    return answer.substr(7);
}

std::vector<std::vector<std::string>> HeadlessRoad::mails() {
    std::vector<std::vector<std::string>> split;
    for (const auto& line : mail.lines("MAIL ")) {
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string w; words >> w;)
            parts.push_back(w);
        // The delivery mails alone: the seller's alert mails go to the sending account.
        if (parts.size() > 2 && parts[2].find("@qq.sandbox.test") != std::string::npos) {
            split.push_back(parts);
        }
    }
    return split;
}

bool HeadlessRoad::waitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qelt::test
