#pragma once
// A byte stream to a server: TCP, optionally TLS from the first byte, upgradable to TLS in
// place (STARTTLS). The mail session speaks through this interface only, so the same session
// logic runs on any transport.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qelt::platform {

enum class NetStatus {
    Data,     // bytes were appended
    Timeout,  // nothing arrived within the wait
    Closed,   // the peer has closed the connection
    Failed,   // the connection broke
};

class Transport {
  public:
    virtual ~Transport() = default;
    // Writes every byte; false when the connection is gone or nothing moves for a while.
    virtual bool send(std::string_view bytes) = 0;
    // Blocks up to `wait` for bytes and appends those that came, without sleeping in steps.
    virtual NetStatus receive(std::string& into, std::chrono::milliseconds wait) = 0;
    // Starts TLS on the open connection and verifies the server against the host name and
    // the trusted certificates given at connect. On failure `failure` says why (ASCII).
    virtual bool startTls(std::string& failure) = 0;
    // Looks, without waiting or consuming a reply, whether the peer has closed or reset the
    // connection.
    virtual bool peerClosed() = 0;
    virtual bool encrypted() const = 0;
};

struct TransportOptions {
    std::string host;  // a host name or an IPv4/IPv6 literal
    int port = 0;
    bool tlsFromStart = false;
    // PEM file of the certificates to trust; empty: the system's trusted certificates.
    std::string caFile;
    // The TCP connect and each TLS handshake have this limit of their own.
    std::chrono::milliseconds connectLimit = std::chrono::seconds(10);
};

enum class ConnectFailure {
    None,
    Socket,   // no socket could be created
    Connect,  // the host could not be resolved or reached in time
    Tls,      // the TLS handshake or the certificate check failed
};

// What kept a Connect failure from reaching the server, for telling the seller.
enum class ConnectProblem {
    Other,
    HostNotFound,  // the name could not be resolved
    Refused,       // nothing listens on the port (or a firewall said no)
    TimedOut,      // no answer within the connect limit
};

struct ConnectResult {
    std::unique_ptr<Transport> transport;  // set when failure is None
    ConnectFailure failure = ConnectFailure::None;
    ConnectProblem problem = ConnectProblem::Other;  // with ConnectFailure::Connect
    std::string detail;                              // ASCII, for diagnosis
};

ConnectResult connectTransport(const TransportOptions& options);

using Connector = std::function<ConnectResult(const TransportOptions&)>;

}  // namespace qelt::platform
