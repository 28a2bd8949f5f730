#include "platform/net/socket_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qelt::platform {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// poll until one of `events` is reported or the deadline passes; EINTR does not end the wait.
short waitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, millisecondsLeft(deadline));
        if (n > 0) return p.revents;
        if (n == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

bool setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A non-blocking connect that gives up at the deadline.
ConnectProblem problemOf(int error) {
    return error == ECONNREFUSED ? ConnectProblem::Refused
           : error == ETIMEDOUT  ? ConnectProblem::TimedOut
                                 : ConnectProblem::Other;
}

bool connectBefore(int fd, const addrinfo& address, Clock::time_point deadline,
                   SocketStream::Opened& result) {
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return true;
    if (errno != EINPROGRESS) {
        result.problem = problemOf(errno);
        result.detail = std::strerror(errno);
        return false;
    }
    const short events = waitFor(fd, POLLOUT, deadline);
    if (events == 0) {
        result.problem = ConnectProblem::TimedOut;
        result.detail = "connect timed out";
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        result.problem = problemOf(error);
        result.detail = std::strerror(error);
        return false;
    }
    return true;
}

}  // namespace

SocketStream::Opened SocketStream::open(const std::string& host, int port,
                                        std::chrono::milliseconds limit) {
    Opened result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
        result.failure = ConnectFailure::Connect;
        // EAI_AGAIN is a resolver that did not answer, not a name that does not exist.
        result.problem =
            error == EAI_AGAIN ? ConnectProblem::TimedOut : ConnectProblem::HostNotFound;
        result.detail = gai_strerror(error);
        return result;
    }
    const auto deadline = Clock::now() + limit;
    bool anySocket = false;
    for (addrinfo* a = found; a != nullptr && result.fd < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            result.detail = std::strerror(errno);
            continue;
        }
        anySocket = true;
        if (setNonBlocking(fd) && connectBefore(fd, *a, deadline, result)) {
            // Commands are short and each waits for its reply: send them at once.
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            result.fd = fd;
        } else {
            close(fd);
        }
        if (Clock::now() >= deadline) break;
    }
    freeaddrinfo(found);
    if (result.fd < 0) {
        result.failure = anySocket ? ConnectFailure::Connect : ConnectFailure::Socket;
    } else {
        result.detail.clear();
        result.problem = ConnectProblem::Other;
    }
    return result;
}

SocketStream::~SocketStream() {
    if (fd_ >= 0) close(fd_);
}

bool SocketStream::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that has gone must give an error here, not end the program.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const short events = waitFor(fd_, POLLOUT, Clock::now() + kSendStallLimit);
            if ((events & POLLOUT) == 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

NetStatus SocketStream::receiveSome(std::string& into, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (true) {
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return NetStatus::Data;
        }
        if (n == 0) return NetStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return NetStatus::Failed;
        const short events = waitFor(fd_, POLLIN, deadline);
        if (events == 0) return NetStatus::Timeout;
        // Readable, hung up or in error: the next recv tells which.
    }
}

bool SocketStream::peerClosed() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return true;
    char byte;
    const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return false;
    if (n == 0) return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

}  // namespace qelt::platform
