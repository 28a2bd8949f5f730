#include "bench/sandbox_servers.h"

#include <stdexcept>

namespace qelt::bench {

SandboxServer::SandboxServer(const std::string& script, const std::vector<std::string>& args)
    : server_(std::make_unique<test::PythonServer>(script, args)) {
    reader_ = std::thread([this] { drain(); });
}

SandboxServer::~SandboxServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    reader_.join();
    server_->stop();
}

void SandboxServer::drain() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        const auto asked = Clock::now();
        std::optional<std::string> line = server_->readLine(std::chrono::milliseconds(100));
        const auto now = Clock::now();
        if (!line) {
            // The server has ended (its output is closed): nothing more will come.
            if (now - asked < std::chrono::milliseconds(50))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        std::lock_guard lock(mutex_);
        events_.push_back({now, std::move(*line)});
        arrived_.notify_all();
    }
}

std::size_t SandboxServer::eventCount() {
    std::lock_guard lock(mutex_);
    return events_.size();
}

std::optional<Event> SandboxServer::waitFor(std::size_t from,
                                            const std::function<bool(const std::string&)>& test,
                                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    std::size_t next = from;
    while (true) {
        for (; next < events_.size(); ++next) {
            if (test(events_[next].line)) return events_[next];
        }
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout &&
            next == events_.size()) {
            return std::nullopt;
        }
    }
}

MailSink::MailSink(bool tls) : startTls(tls) {
    std::vector<std::string> args{"--password",         kPassword, "--user", kUser, "--mail-dir",
                                  folder.file("mails"), "--limit", "900"};
    if (startTls) {
        args.insert(args.end(), {"--cert-dir", folder.file("certs")});
        caFile = folder.file("certs/ca.pem");
    }
    server = std::make_unique<SandboxServer>("tools/sandbox/mail_sink.py", args);
}

RecordServer::RecordServer(const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{
        "--cert-dir", folder.file("certs"), "--session", kSession, "--limit", "900"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    caFile = folder.file("certs/ca.pem");
    server = std::make_unique<SandboxServer>("tools/sandbox/record_server.py", args);
}

}  // namespace qelt::bench
