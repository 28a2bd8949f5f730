#pragma once
// The internet client: one HTTP or HTTPS exchange, behind this interface so that the request
// logic above it does not depend on the library that carries it (libcurl).
//
// Every exchange speaks HTTP/1.1, never uses a cache, checks the server's certificate and
// host name, gives up on a connection after 15 seconds and on the whole exchange after 60,
// and refuses a body larger than kMaxHttpBody.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::platform {

class CookieStore;

// A page larger than this is refused rather than gathered in memory.
inline constexpr std::size_t kMaxHttpBody = 16 * 1024 * 1024;

struct HttpRequest {
    bool secure = false;  // TLS ("https") or plain HTTP
    std::string host;     // a DNS name or an IPv4 address
    int port = 80;
    std::string objectName = "/";  // path and query, as the server is to receive them
    std::string verb = "GET";
    std::string agent;                      // the User-Agent, unless a header line names one
    std::vector<std::string> headerLines;   // sent after the client's own lines, in this order
    std::optional<std::vector<char>> body;  // sent, with its length, whenever present
    // The cookie store the exchange takes part in (cookies sent and stored); none: the
    // exchange neither sends stored cookies nor keeps returned ones.
    CookieStore* cookieStore = nullptr;
    bool followRedirects = true;
    // host:port of an HTTP proxy, used for plain-HTTP requests; a secure request goes direct.
    std::optional<std::string> httpProxy;
    // Raised by another thread to end the exchange at once.
    const std::atomic<bool>* abort = nullptr;
};

enum class HttpOutcome {
    Completed,      // a whole response arrived, whatever its status
    NotMade,        // the host, port or object name cannot form a request
    ConnectFailed,  // the name did not resolve or nobody accepted the connection
    TlsFailed,      // no secure connection, e.g. a certificate that is not trusted
    TimedOut,
    Aborted,
    TooLarge,  // the body passed kMaxHttpBody
    Failed,    // anything else: a broken connection, a malformed response, too many redirects
};

struct HttpResponse {
    HttpOutcome outcome = HttpOutcome::Failed;
    std::vector<char> body;  // empty unless the exchange completed
    // The status line and header lines of the final response, each ended by CR LF.
    std::string headerBlock;
    std::string detail;  // the client library's own words on a failure, for diagnosis
};

HttpResponse sendHttpRequest(const HttpRequest& request);

// The certificates secure requests trust: those of a PEM file (a GBK path), or the system's
// when the path is empty. Meant to be set once at start; safe to call from any thread.
void setHttpCaFile(std::string_view gbkPath);

}  // namespace qelt::platform
