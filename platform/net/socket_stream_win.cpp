// TCP over Winsock: SOCKET handles, WSAPoll for the deadline-bound waits and WSAGetLastError
// for the reasons. A send to a peer that has gone gives an error (Windows has no SIGPIPE).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/socket_stream.h"
#include "platform/net/winsock.h"

namespace qelt::platform {

namespace {

using Clock = std::chrono::steady_clock;

SOCKET native(NativeSocket fd) {
    return static_cast<SOCKET>(fd);
}

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// WSAPoll until one of `events` is reported or the deadline passes.
short waitFor(SOCKET s, short events, Clock::time_point deadline) {
    WSAPOLLFD p{s, events, 0};
    const int n = WSAPoll(&p, 1, millisecondsLeft(deadline));
    if (n > 0) return p.revents;
    if (n == 0) return 0;
    return POLLERR;
}

ConnectProblem problemOf(int error) {
    return error == WSAECONNREFUSED ? ConnectProblem::Refused
           : error == WSAETIMEDOUT  ? ConnectProblem::TimedOut
                                    : ConnectProblem::Other;
}

bool connectBefore(SOCKET s, const addrinfo& address, Clock::time_point deadline,
                   SocketStream::Opened& result) {
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return true;
    const int started = WSAGetLastError();
    if (started != WSAEWOULDBLOCK) {
        result.problem = problemOf(started);
        result.detail = winsockReason(started);
        return false;
    }
    // A refused connect shows as POLLERR (or POLLHUP) with SO_ERROR set, not as POLLOUT.
    const short events = waitFor(s, POLLOUT, deadline);
    if (events == 0) {
        result.problem = ConnectProblem::TimedOut;
        result.detail = "connect timed out";
        return false;
    }
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        error = WSAGetLastError();
    }
    if (error == 0 && (events & POLLOUT) == 0) error = WSAECONNREFUSED;
    if (error != 0) {
        result.problem = problemOf(error);
        result.detail = winsockReason(error);
        return false;
    }
    return true;
}

}  // namespace

SocketStream::Opened SocketStream::open(const std::string& host, int port,
                                        std::chrono::milliseconds limit) {
    Opened result;
    if (!winsockReady()) {
        result.failure = ConnectFailure::Socket;
        result.detail = "Winsock could not be started";
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
        result.failure = ConnectFailure::Connect;
        // WSATRY_AGAIN is a resolver that did not answer, not a name that does not exist.
        result.problem =
            error == WSATRY_AGAIN ? ConnectProblem::TimedOut : ConnectProblem::HostNotFound;
        result.detail = winsockReason(error);
        return result;
    }
    const auto deadline = Clock::now() + limit;
    bool anySocket = false;
    for (addrinfo* a = found; a != nullptr && result.fd == kNoSocket; a = a->ai_next) {
        // Not inherited by the processes the program starts.
        const SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            result.detail = winsockReason(WSAGetLastError());
            continue;
        }
        anySocket = true;
        u_long nonBlocking = 1;
        if (ioctlsocket(s, FIONBIO, &nonBlocking) == 0 && connectBefore(s, *a, deadline, result)) {
            // Commands are short and each waits for its reply: send them at once.
            const BOOL on = TRUE;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            result.fd = static_cast<NativeSocket>(s);
        } else {
            closesocket(s);
        }
        if (Clock::now() >= deadline) break;
    }
    freeaddrinfo(found);
    if (result.fd == kNoSocket) {
        result.failure = anySocket ? ConnectFailure::Connect : ConnectFailure::Socket;
    } else {
        result.detail.clear();
        result.problem = ConnectProblem::Other;
    }
    return result;
}

SocketStream::~SocketStream() {
    if (fd_ != kNoSocket) closesocket(native(fd_));
}

bool SocketStream::sendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const int chunk = bytes.size() > (1u << 30) ? (1 << 30) : static_cast<int>(bytes.size());
        const int n = ::send(native(fd_), bytes.data(), chunk, 0);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            const short events = waitFor(native(fd_), POLLOUT, Clock::now() + kSendStallLimit);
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
        const int n = recv(native(fd_), buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return NetStatus::Data;
        }
        if (n == 0) return NetStatus::Closed;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return NetStatus::Failed;
        const short events = waitFor(native(fd_), POLLIN, deadline);
        if (events == 0) return NetStatus::Timeout;
        // Readable, hung up or in error: the next recv tells which.
    }
}

bool SocketStream::peerClosed() {
    WSAPOLLFD p{native(fd_), POLLIN, 0};
    if (WSAPoll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return true;
    char byte;
    // The socket is non-blocking: MSG_PEEK alone does not wait.
    const int n = recv(native(fd_), &byte, 1, MSG_PEEK);
    if (n > 0) return false;
    if (n == 0) return true;
    return WSAGetLastError() != WSAEWOULDBLOCK;
}

}  // namespace qelt::platform
