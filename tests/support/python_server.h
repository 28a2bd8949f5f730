#pragma once
// A test peer written in Python, run with Debian's python3 as a child process.
//
// The script prints "READY <port>" on its standard output once it listens on 127.0.0.1; it
// reads commands from its standard input, one per line, and ends when that input closes, so
// a crashed test never leaves a server behind. Further output lines can be read as events.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qelt::test {

class PythonServer {
public:
    // script: a path relative to the source folder, e.g. "tests/mail/smtp_server.py".
    explicit PythonServer(const std::string& script, const std::vector<std::string>& args = {});
    ~PythonServer();
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    int port() const { return port_; }
    // Sends one command line to the script.
    void send(const std::string& line);
    // The next line the script prints, without its line break; nothing after the time-out.
    std::optional<std::string> readLine(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // Closes the script's input and waits for it to end.
    void stop();

private:
    int pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int port_ = 0;
    std::string pending_;
};

}  // namespace qelt::test
