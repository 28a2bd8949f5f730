#pragma once
// A connected, non-blocking TCP socket with deadline-bound waits (poll), used by the
// transports of this folder only.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/transport.h"

namespace qelt::platform {

// A socket as the system names it: a descriptor on Linux, a SOCKET (a handle) on Windows.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
inline constexpr NativeSocket kNoSocket = ~NativeSocket{0};  // INVALID_SOCKET
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;
#endif

class SocketStream {
  public:
    // A socket makes no progress on a send for this long: the connection counts as broken.
    static constexpr std::chrono::milliseconds kSendStallLimit = std::chrono::seconds(10);

    struct Opened {
        NativeSocket fd = kNoSocket;
        ConnectFailure failure = ConnectFailure::None;
        ConnectProblem problem = ConnectProblem::Other;
        std::string detail;
    };
    // Resolves the host and connects to the first address that answers within the limit.
    static Opened open(const std::string& host, int port, std::chrono::milliseconds limit);

    explicit SocketStream(NativeSocket fd) : fd_(fd) {}
    ~SocketStream();
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    bool sendAll(std::string_view bytes);
    // Waits up to `wait` (0: only looks) and appends what is there.
    NetStatus receiveSome(std::string& into, std::chrono::milliseconds wait);
    // Closed or reset by the peer; bytes waiting to be read are left in place.
    bool peerClosed();

  private:
    NativeSocket fd_;
};

}  // namespace qelt::platform
