#pragma once
// One cookie as the shared cookie store keeps it, and its line in a cookie jar file (the
// Netscape cookie file format that libcurl and most HTTP tools read and write).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace qelt::platform {

struct StoredCookie {
    std::string domain;    // lower-case host or domain, without a leading dot
    bool hostOnly = true;  // sent to that host alone, not to its subdomains
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    std::int64_t expires = 0;  // seconds since 1970-01-01 UTC; 0: a cookie of this session
    std::string name;
    std::string value;

    bool persistent() const { return expires != 0; }
    // Two cookies with the same identity are one cookie in two versions (RFC 6265 5.3 11).
    auto identity() const { return std::tie(domain, hostOnly, path, name); }
    bool operator==(const StoredCookie&) const = default;
};

// Whether a request to host (lower-case, without a port) carries the cookie: a host's own
// cookie goes to that host alone, a domain cookie to the domain and every host under it.
bool cookieGoesTo(const StoredCookie& cookie, std::string_view host);

// The jar line of a cookie; nothing for a cookie that no line can hold (no name, or a
// control character in a field).
std::optional<std::string> cookieJarLine(const StoredCookie& cookie);
// The cookie of a jar line; nothing for a comment, a blank or a malformed line.
std::optional<StoredCookie> parseCookieJarLine(std::string_view line);

}  // namespace qelt::platform
