#pragma once
// Plain sockets on 127.0.0.1 for tests that need a port in a given state (nobody listening, a
// full queue): the BSD calls on Linux, Winsock's on Windows.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/net/winsock.h"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qelt::test {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;
inline void closeSocket(SocketHandle s) {
    ::closesocket(s);
}
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
inline void closeSocket(SocketHandle s) {
    ::close(s);
}
#endif

// A TCP socket bound to a free port of 127.0.0.1; kNoSocket when none could be made.
inline SocketHandle boundLoopbackSocket() {
#ifdef _WIN32
    if (!platform::winsockReady()) return kNoSocket;
#endif
    const SocketHandle s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == kNoSocket) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closeSocket(s);
        return kNoSocket;
    }
    return s;
}

inline int portOf(SocketHandle s) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Starts a connect to the port of 127.0.0.1 without waiting for it; the socket is kept open.
inline SocketHandle connectingSocket(int port) {
    const SocketHandle s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == kNoSocket) return s;
#ifdef _WIN32
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
#else
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return s;
}

}  // namespace qelt::test
