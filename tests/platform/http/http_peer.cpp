#include "tests/platform/http/http_peer.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <vector>

#include "tests/platform/http/test_certificates.h"

namespace qelt::test {

namespace {

std::vector<std::string> peerArguments(HttpPeer::Certificate certificate) {
    const TestCertificates& c = testCertificates();
    switch (certificate) {
        case HttpPeer::Certificate::Valid:
            return {"--cert", c.serverCert, "--key", c.serverKey};
        case HttpPeer::Certificate::WrongHost:
            return {"--cert", c.wrongHostCert, "--key", c.wrongHostKey};
        case HttpPeer::Certificate::None:
            break;
    }
    return {};
}

}  // namespace

HttpPeer::HttpPeer(Certificate certificate)
    : secure_(certificate != Certificate::None),
      server_("tests/platform/http/http_peer.py", peerArguments(certificate)) {}

std::string HttpPeer::url(std::string_view target) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
           std::string(target);
}

std::optional<std::string> HttpPeer::nextEvent() {
    auto line = server_.readLine(std::chrono::seconds(30));
    if (line && line->rfind("REQUEST ", 0) == 0) return line->substr(8);
    return line;
}

std::string queryValue(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            result += c;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0xF];
        }
    }
    return result;
}

int closedPort() {
    // Bound and closed again: nobody listens there, and no other test picks it meanwhile
    // since the kernel hands out ephemeral ports in turn.
#ifdef _WIN32
    WSADATA started;
    WSAStartup(MAKEWORD(2, 2), &started);
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    int length = sizeof(sockaddr_in);
#else
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    socklen_t length = sizeof(sockaddr_in);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
#ifdef _WIN32
    ::closesocket(s);
#else
    ::close(s);
#endif
    return ntohs(address.sin_port);
}

}  // namespace qelt::test
