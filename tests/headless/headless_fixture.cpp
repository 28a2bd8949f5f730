#include "tests/headless/headless_fixture.h"

#ifdef _WIN32
#include "platform/base/windows_paths.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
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

// Every wait of one test ends within this much of the test's start, well inside the runner's
// 120 s, so that a chain of waits fails with its figures rather than as the runner's time-out.
constexpr auto kTestBudget = std::chrono::seconds(100);

std::chrono::steady_clock::time_point testStart = std::chrono::steady_clock::now();

class TestStartKeeper : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        testStart = std::chrono::steady_clock::now();
    }
};

const bool keeperAdded = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TestStartKeeper);
    return true;
}();

// The end of a wait of the given length, cut back to the test's budget.
std::chrono::steady_clock::time_point waitEnd(std::chrono::milliseconds timeout) {
    return std::min(std::chrono::steady_clock::now() + timeout, testStart + kTestBudget);
}

constexpr const char* kPassword = "pw-headless";

std::string makeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

#ifndef _WIN32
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

#endif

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

bool ServiceProcess::logHas(const std::string& text) const {
    for (const auto& line : log_) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

#ifdef _WIN32
namespace {

// The program as wine finds it: the build folder is a host path, and wine's Z: is the host's
// root.
std::wstring programPath() {
    const std::string program = QELT_HEADLESS_PROGRAM;
    return platform::windows::wideFromUtf8(program.starts_with('/') ? "Z:" + program : program);
}

// One argument as the C runtime of the child splits its command line.
std::wstring quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

// Starts qelt-headless with the data folder and the mail password in its environment (this
// process's, which it inherits) and the given standard handles.
HANDLE startHeadless(const std::string& dataFolder, const std::vector<std::string>& args, HANDLE in,
                     HANDLE out, HANDLE err, DWORD flags = 0) {
    SetEnvironmentVariableW(L"QELT_DATA_FOLDER",
                            platform::windows::wideFromUtf8(dataFolder).c_str());
    SetEnvironmentVariableW(L"QELT_MAIL_PASSWORD",
                            platform::windows::wideFromUtf8(kPassword).c_str());
    std::wstring line = quoted(programPath());
    for (const std::string& arg : args)
        line += L" " + quoted(platform::windows::wideFromUtf8(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION started{};
    const std::wstring program = programPath();
    const BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                   nullptr, nullptr, &startup, &started);
    SetEnvironmentVariableW(L"QELT_MAIL_PASSWORD", nullptr);
    if (!ok) throw std::runtime_error("CreateProcessW failed");
    CloseHandle(started.hThread);
    return started.hProcess;
}

std::string withoutCarriageReturns(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
    }
    return lines;
}

// A file handle the child inherits as one of its standard handles.
HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(platform::windows::wideFromUtf8(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ServiceProcess::ServiceProcess(const std::string& dataFolder,
                               const std::vector<std::string>& extraArgs) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("pipe failed");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE none = inheritable("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    std::vector<std::string> args{"--headless", "--scan-every-ms", "200"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // A console of its own (without a window): the stop and the reread are that console's
    // events, which reach only the processes attached to it.
    process_ = startHeadless(dataFolder, args, none, none, writeEnd, CREATE_NO_WINDOW);
    pid_ = static_cast<pid_t>(GetProcessId(process_));
    CloseHandle(writeEnd);
    CloseHandle(none);
    fromChild_ = readEnd;
}

ServiceProcess::~ServiceProcess() {
    // The log of a service whose test failed says what it did.
    if (testing::Test::HasFailure()) {
        readAvailable(0);
        for (const std::string& line : log_)
            std::printf("service: %s\n", line.c_str());
    }
    if (process_) {
        if (status_ < 0) {
            TerminateProcess(process_, 128 + 9);
            WaitForSingleObject(process_, 10000);
        }
        CloseHandle(process_);
    }
    if (fromChild_) CloseHandle(fromChild_);
}

void ServiceProcess::readAvailable(int timeoutMs) {
    // A pipe cannot be waited on for data: looked at until some has come or the time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    DWORD available = 0;
    while (PeekNamedPipe(fromChild_, nullptr, 0, nullptr, &available, nullptr) && available == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (available == 0) return;
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(fromChild_, buffer, sizeof buffer, &n, nullptr) || n == 0) return;
    pending_.append(buffer, n);
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        log_.push_back(std::move(line));
        pending_.erase(0, end + 1);
    }
}

namespace {

// The exit status once the process has ended; -1 while it runs.
int exitStatus(HANDLE process) {
    DWORD code = 0;
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) {
        return -1;
    }
    return static_cast<int>(code);
}

}  // namespace

bool ServiceProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = waitEnd(timeout);
    while (!logHas(text)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (status_ < 0) status_ = exitStatus(process_);
        readAvailable(50);
        if (status_ >= 0) {
            readAvailable(0);
            if (!logHas(text)) return false;
        }
    }
    return true;
}

namespace {

// This process takes the events it sends while attached to the service's console.
BOOL WINAPI ignoreControl(DWORD) {
    return TRUE;
}

}  // namespace

bool ServiceProcess::signal(int number) {
    if (number == SIGKILL) return TerminateProcess(process_, 128 + SIGKILL);
    if (number != SIGTERM && number != SIGINT && number != SIGHUP) {
        ADD_FAILURE() << "signal " << number << " has no Windows form";
        return false;
    }
    // The event goes to every process of a console: this one attaches to the service's for
    // the call (and to its parent's after, if it had one), ignoring the event itself.
    SetConsoleCtrlHandler(ignoreControl, TRUE);
    const bool hadConsole = GetConsoleCP() != 0;
    FreeConsole();
    bool sent = false;
    DWORD error = 0;
    if (AttachConsole(GetProcessId(process_))) {
        sent = GenerateConsoleCtrlEvent(number == SIGHUP ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0);
        error = GetLastError();
        FreeConsole();
    } else {
        error = GetLastError();
    }
    if (hadConsole) AttachConsole(ATTACH_PARENT_PROCESS);
    // Wine's console passes Ctrl-C on and not Ctrl-Break: the caller says what it skips.
    if (!sent && number != SIGHUP) ADD_FAILURE() << "no console event sent: error " << error;
    return sent;
}

int ServiceProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = waitEnd(timeout);
    while (status_ < 0) {
        status_ = exitStatus(process_);
        if (status_ >= 0) break;
        if (std::chrono::steady_clock::now() > deadline) return -1;
        readAvailable(20);
    }
    // The rest of the log: the pipe closes as the process ends.
    for (int i = 0; i < 100; ++i) {
        const std::size_t before = log_.size() + pending_.size();
        readAvailable(0);
        if (log_.size() + pending_.size() == before) break;
    }
    return status_;
}

CommandRun RunHeadlessCommand(const std::string& dataFolder, const std::vector<std::string>& words,
                              const std::string& input, std::chrono::milliseconds limit) {
    const std::string base = dataFolder + "/../command-" + std::to_string(GetCurrentProcessId());
    put(base + ".in", input);
    const HANDLE in = inheritable(base + ".in", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable(base + ".out", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritable(base + ".err", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE process = startHeadless(dataFolder, words, in, out, err);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    CommandRun run;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        waitEnd(limit) - std::chrono::steady_clock::now());
    if (WaitForSingleObject(process, static_cast<DWORD>(std::max<long long>(0, left.count()))) !=
        WAIT_OBJECT_0) {
        TerminateProcess(process, 128 + 9);
        WaitForSingleObject(process, 10000);
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    run.status = static_cast<int>(code);
    // Its C runtime writes the lines of its text output with CRLF: compared as on Linux.
    run.out = withoutCarriageReturns(contentOf(base + ".out"));
    run.err = withoutCarriageReturns(contentOf(base + ".err"));
    return run;
}

long EndedProcessNumber() {
    const HANDLE none = inheritable("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    const HANDLE process = startHeadless(".", {"--version"}, none, none, none);
    CloseHandle(none);
    WaitForSingleObject(process, 30000);
    return static_cast<long>(GetProcessId(process));
}
#else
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

bool ServiceProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = waitEnd(timeout);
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

bool ServiceProcess::signal(int number) {
    return kill(pid_, number) == 0;
}

int ServiceProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = waitEnd(timeout);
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
    const auto deadline = waitEnd(limit);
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

long EndedProcessNumber() {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    return static_cast<long>(gone);
}

#endif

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
    const auto deadline = waitEnd(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qelt::test
