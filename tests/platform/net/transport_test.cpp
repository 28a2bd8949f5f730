#include "platform/net/transport.h"

#include <gtest/gtest.h>

#include "tests/support/loopback_socket.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"

namespace qelt::platform {
namespace {

using std::chrono::milliseconds;
using test::PythonServer;

constexpr auto kWait = milliseconds(10000);

struct EchoPeer {
    explicit EchoPeer(std::vector<std::string> args = {})
        : server("tests/platform/net/tls_peer.py", withFolder(std::move(args))) {}
    std::vector<std::string> withFolder(std::vector<std::string> args) {
        if (!args.empty()) args.insert(args.end(), {"--cert-dir", folder.path()});
        return args;
    }
    TransportOptions options(const std::string& host = "127.0.0.1") const {
        TransportOptions o;
        o.host = host;
        o.port = server.port();
        o.caFile = folder.file("cert.pem");
        return o;
    }

    test::TempFolder folder;
    PythonServer server;
};

// Reads until a whole line has come.
std::string readLine(Transport& t) {
    std::string received;
    while (received.find('\n') == std::string::npos) {
        if (t.receive(received, kWait) != NetStatus::Data) return received + "<no more>";
    }
    return received;
}

// The exchange every working connection must manage, and the peer's close seen without
// reading.
void expectEchoAndClose(Transport& t, PythonServer& server) {
    EXPECT_EQ(readLine(t), "hello\n");
    // Replies cut at any point come back whole.
    ASSERT_TRUE(t.send("pi"));
    ASSERT_TRUE(t.send("ng\n"));
    EXPECT_EQ(readLine(t), "ping\n");
    EXPECT_FALSE(t.peerClosed());
    ASSERT_TRUE(t.send("CLOSE\n"));
    ASSERT_EQ(server.readLine(), "CLOSED");
    EXPECT_TRUE(t.peerClosed());
    std::string rest;
    EXPECT_EQ(t.receive(rest, kWait), NetStatus::Closed);
}

TEST(Transport, CarriesPlainTcp) {
    EchoPeer peer;
    ConnectResult r = connectTransport(peer.options());
    ASSERT_EQ(r.failure, ConnectFailure::None) << r.detail;
    EXPECT_FALSE(r.transport->encrypted());
    expectEchoAndClose(*r.transport, peer.server);
}

TEST(Transport, WaitsNoLongerThanAskedForASilentPeer) {
    EchoPeer peer;
    ConnectResult r = connectTransport(peer.options());
    ASSERT_TRUE(r.transport);
    EXPECT_EQ(readLine(*r.transport), "hello\n");
    std::string nothing;
    EXPECT_EQ(r.transport->receive(nothing, milliseconds(50)), NetStatus::Timeout);
    EXPECT_EQ(nothing, "");
}

TEST(Transport, ReportsARefusedConnection) {
    // A port nobody listens on: bound, then released.
    const test::SocketHandle probe = test::boundLoopbackSocket();
    ASSERT_NE(probe, test::kNoSocket);
    const int port = test::portOf(probe);
    test::closeSocket(probe);
    TransportOptions o;
    o.host = "127.0.0.1";
    o.port = port;
    const ConnectResult r = connectTransport(o);
    EXPECT_EQ(r.failure, ConnectFailure::Connect);
    EXPECT_FALSE(r.transport);
}

TEST(Transport, GivesUpConnectingAtItsLimit) {
    // A listener whose queue is full drops further SYNs: a connect to it would wait forever.
    // (Windows itself refuses them at once, which is a failed connect as well.)
    const test::SocketHandle listener = test::boundLoopbackSocket();
    ASSERT_NE(listener, test::kNoSocket);
    ASSERT_EQ(::listen(listener, 0), 0);
    const int port = test::portOf(listener);
    std::vector<test::SocketHandle> fillers;
    for (int i = 0; i < 4; ++i)
        fillers.push_back(test::connectingSocket(port));
    TransportOptions o;
    o.host = "127.0.0.1";
    o.port = port;
    o.connectLimit = milliseconds(300);
    const ConnectResult r = connectTransport(o);
    EXPECT_EQ(r.failure, ConnectFailure::Connect);
    for (const test::SocketHandle s : fillers)
        test::closeSocket(s);
    test::closeSocket(listener);
}

struct TlsCase {
    const char* certificateNames;
    const char* host;
    bool trustOwnCertificate;
    bool accepted;
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.certificateNames << " for " << c.host << (c.trustOwnCertificate ? "" : " untrusted");
}

class TlsVerification : public testing::TestWithParam<TlsCase> {};

TEST_P(TlsVerification, AcceptsOnlyATrustedCertificateForTheHost) {
    const TlsCase& c = GetParam();
    EchoPeer peer({"--tls", "--cert-names", c.certificateNames});
    TransportOptions o = peer.options(c.host);
    o.tlsFromStart = true;
    if (!c.trustOwnCertificate) o.caFile.clear();  // the system's certificates
    ConnectResult r = connectTransport(o);
    if (!c.accepted) {
        EXPECT_EQ(r.failure, ConnectFailure::Tls);
        EXPECT_FALSE(r.transport);
        return;
    }
    ASSERT_EQ(r.failure, ConnectFailure::None) << r.detail;
    EXPECT_TRUE(r.transport->encrypted());
    expectEchoAndClose(*r.transport, peer.server);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TlsVerification,
    testing::Values(TlsCase{"IP:127.0.0.1", "127.0.0.1", true, true},
                    TlsCase{"DNS:localhost", "localhost", true, true},
                    TlsCase{"DNS:other.example", "127.0.0.1", true, false},
                    TlsCase{"DNS:other.example,IP:127.0.0.2", "127.0.0.1", true, false},
                    TlsCase{"DNS:localhost,IP:127.0.0.1", "127.0.0.1", false, false}));

TEST(Transport, RefusesAMissingCaFile) {
    EchoPeer peer({"--tls"});
    TransportOptions o = peer.options();
    o.tlsFromStart = true;
    o.caFile = peer.folder.file("absent.pem");
    const ConnectResult r = connectTransport(o);
    EXPECT_EQ(r.failure, ConnectFailure::Tls);
}

}  // namespace
}  // namespace qelt::platform
