#pragma once
// The program without a window as the seller runs it: qelt-headless as a child process over a
// data folder of its own, against the sandbox's record page (HTTPS) and mail sink (SMTP with
// STARTTLS), signed in through the cookie jar as the window's login browser leaves it. No
// display of any kind.
//
// On Windows the service's stop is the console's Ctrl-C and its reread Ctrl-Break: the tests
// name them by the Linux signals, which the Windows headers lack in part.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/record_columns.h"
#include "records/record_list.h"
#include "records/record_store.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGKILL
#define SIGKILL 9
#endif
#endif

namespace qelt::test {

// Why a reread cannot be asked of the service here (wine's console does not pass Ctrl-Break
// on), for the tests that skip it.
inline constexpr const char* kNoRereadHere =
    "no reread: this console does not pass Ctrl-Break on (wine 8.0's console server does not "
    "implement it), so the settings' reread is not tested here";

// A sandbox server whose output lines are kept, so a test can wait for an event and count.
class SandboxPeer {
  public:
    SandboxPeer(const std::string& script, const std::vector<std::string>& args);
    // Sends a command and returns its answer ("OK ..."), keeping the events read meanwhile.
    std::string command(const std::string& line);
    // The lines read so far that begin with prefix (what has come meanwhile read first).
    std::vector<std::string> lines(const std::string& prefix);
    int port() const { return server_.port(); }

  private:
    PythonServer server_;
    std::vector<std::string> lines_;
};

// qelt-headless --headless, its standard error (the log) read line by line.
class ServiceProcess {
  public:
    ServiceProcess(const std::string& dataFolder, const std::vector<std::string>& extraArgs = {});
    // SIGKILL, when it still runs (on Windows: TerminateProcess).
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reads the log until a line holding text has come; false after the time-out or once the
    // process ended without one.
    bool waitForLog(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(40));
    // Every log line read so far.
    const std::vector<std::string>& log() const { return log_; }
    bool logHas(const std::string& text) const;
    // SIGTERM, SIGINT, SIGHUP, SIGKILL. On Windows the stop (SIGTERM, SIGINT) is Ctrl-C and
    // the reread (SIGHUP) Ctrl-Break on the service's console, SIGKILL TerminateProcess.
    // False when it could not be sent (a reread under wine; a failed stop fails the test).
    bool signal(int number);
    // The exit status once it has ended (-1 after the time-out, 128 + n for a signal n).
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  private:
    void readAvailable(int timeoutMs);
    pid_t pid_ = -1;
#ifdef _WIN32
    // The process and the pipe's end its standard error writes to (HANDLEs).
    void* process_ = nullptr;
    void* fromChild_ = nullptr;
#else
    int fromChild_ = -1;
#endif
    std::string pending_;
    std::vector<std::string> log_;
    int status_ = -1;
};

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `qelt-headless <words>` over the data folder, with input as its standard input; killed
// (status 128 + SIGKILL) when it has not ended within the limit.
CommandRun RunHeadlessCommand(const std::string& dataFolder, const std::vector<std::string>& words,
                              const std::string& input = {},
                              std::chrono::milliseconds limit = std::chrono::seconds(60));

// The number of a process that has ended: a command whose process is gone. On Windows the
// ended process is held, so its number goes to no other while this one runs.
long EndedProcessNumber();

// The lists as the files hold them now (GBK cells).
struct FolderLists {
    RecordList monitor{kMonitorListColumns};
    RecordList products{kProductListColumns};
    RecordList sold{kSoldListColumns};
};
FolderLists ReadLists(const std::string& dataFolder);

class HeadlessRoad : public testing::Test {
  protected:
    HeadlessRoad();

    // The service over the folder, once it has taken its baseline of the record page.
    std::unique_ptr<ServiceProcess> startService();
    // Adds a payment to the record page and returns its trade number.
    std::string pay(const std::string& amount, const std::string& memo);
    // "MAIL <from> <to> <trade> <file> <key>" lines of the mail sink for buyers, split.
    std::vector<std::vector<std::string>> mails();
    // Polls until the condition holds; false after the time-out.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::seconds timeout = std::chrono::seconds(40));
    CommandRun command(const std::vector<std::string>& words, const std::string& input = {}) {
        return RunHeadlessCommand(data, words, input);
    }

    TempFolder temp;
    std::string certs;
    std::string data;
    SandboxPeer web;
    SandboxPeer mail;
};

}  // namespace qelt::test
