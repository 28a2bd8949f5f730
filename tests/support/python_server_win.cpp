// The peer runs on the host, started by tests/windows/peer_broker.py, which the Windows test
// run starts first and names in QELT_PEER_BROKER (its port): under wine a Windows program
// cannot start the host's python3, but it shares the host's loopback. The connection to the
// broker stands for the script's input and output.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/python_server.h"

namespace qelt::test {

namespace {

std::string percentEncoded(const std::string& part) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : part) {
        if (c <= ' ' || c == '%' || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

SOCKET socketOf(int handle) {
    return static_cast<SOCKET>(static_cast<unsigned>(handle));
}

}  // namespace

PythonServer::PythonServer(const std::string& script, const std::vector<std::string>& args) {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    const char* broker = std::getenv("QELT_PEER_BROKER");
    if (!started || !broker) {
        throw std::runtime_error("test server " + script +
                                 ": no peer broker (QELT_PEER_BROKER; tests/windows/run)");
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(broker)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET ||
        connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        throw std::runtime_error("test server " + script + ": the peer broker does not answer");
    }
    // A SOCKET is a handle, and the handles of a process fit in 32 bits.
    pid_ = static_cast<int>(s);
    toChild_ = pid_;
    fromChild_ = pid_;
    std::string request = percentEncoded(script);
    for (const std::string& arg : args)
        request += " " + percentEncoded(arg);
    send(request);
    auto ready = readLine(std::chrono::seconds(30));
    if (!ready || ready->rfind("READY ", 0) != 0) {
        stop();
        throw std::runtime_error("test server " + script + " did not start");
    }
    port_ = std::stoi(ready->substr(6));
}

PythonServer::~PythonServer() {
    stop();
}

void PythonServer::send(const std::string& line) {
    if (toChild_ < 0) return;
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        const int n =
            ::send(socketOf(toChild_), data.data() + done, static_cast<int>(data.size() - done), 0);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> PythonServer::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (fromChild_ < 0) return std::nullopt;
        const auto left =
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now())
                                       .count());
        WSAPOLLFD p{socketOf(fromChild_), POLLIN, 0};
        if (WSAPoll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
        char buffer[4096];
        const int n = recv(socketOf(fromChild_), buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void PythonServer::stop() {
    if (pid_ < 0) return;
    const SOCKET s = socketOf(pid_);
    // The script's input ends; it ends in turn, and its output closes.
    shutdown(s, SD_SEND);
    char buffer[4096];
    for (int i = 0; i < 50; ++i) {
        WSAPOLLFD p{s, POLLIN, 0};
        if (WSAPoll(&p, 1, 20) > 0 && recv(s, buffer, sizeof buffer, 0) <= 0) break;
    }
    closesocket(s);
    pid_ = toChild_ = fromChild_ = -1;
}

}  // namespace qelt::test
