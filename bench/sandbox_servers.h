#pragma once
// The sandbox's servers (tools/sandbox) as the benchmarks use them: each started from Debian's
// python3 with its own temporary folder, its event lines read as they come by a thread of
// their own (so a busy server never blocks on a full pipe) and kept with their time of arrival.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"

namespace qelt::bench {

using Clock = std::chrono::steady_clock;

struct Event {
    Clock::time_point at;
    std::string line;
};

class SandboxServer {
  public:
    SandboxServer(const std::string& script, const std::vector<std::string>& args);
    ~SandboxServer();
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    int port() const { return server_->port(); }
    void send(const std::string& line) { server_->send(line); }

    // The number of events seen so far; events are numbered from 0 in order of arrival.
    std::size_t eventCount();
    // The first event numbered from or later that satisfies the test, waiting up to timeout.
    std::optional<Event> waitFor(std::size_t from,
                                 const std::function<bool(const std::string&)>& test,
                                 std::chrono::milliseconds timeout);

  private:
    void drain();

    std::unique_ptr<test::PythonServer> server_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Event> events_;
    bool stopping_ = false;
};

// tools/sandbox/mail_sink.py: AUTH with a password, plain SMTP or STARTTLS with a private CA.
struct MailSink {
    static constexpr const char* kPassword = "bench-password";
    static constexpr const char* kUser = "seller";

    explicit MailSink(bool startTls);

    bool startTls;
    test::TempFolder folder;
    std::string caFile;  // with STARTTLS
    std::unique_ptr<SandboxServer> server;
};

// tools/sandbox/record_server.py with one sign-in session taken as signed in.
struct RecordServer {
    static constexpr const char* kSession = "bench0123456789abcdef0123456789ab";

    explicit RecordServer(const std::vector<std::string>& extraArgs = {});

    test::TempFolder folder;
    std::string caFile;
    std::unique_ptr<SandboxServer> server;
};

}  // namespace qelt::bench
