#include "platform/http/stored_cookie.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace qelt::platform {

namespace {

// libcurl marks an HttpOnly cookie by this prefix on its domain field.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

bool fitsInField(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

}  // namespace

bool cookieGoesTo(const StoredCookie& cookie, std::string_view host) {
    if (cookie.domain == host) return true;
    if (cookie.hostOnly || host.size() <= cookie.domain.size()) return false;
    const std::size_t dot = host.size() - cookie.domain.size() - 1;
    return host[dot] == '.' && host.substr(dot + 1) == cookie.domain;
}

std::optional<std::string> cookieJarLine(const StoredCookie& cookie) {
    if (cookie.name.empty() || cookie.domain.empty()) return std::nullopt;
    for (std::string_view field : {std::string_view(cookie.domain), std::string_view(cookie.path),
                                   std::string_view(cookie.name), std::string_view(cookie.value)}) {
        if (!fitsInField(field)) return std::nullopt;
    }
    std::string line;
    if (cookie.httpOnly) line += kHttpOnlyPrefix;
    if (!cookie.hostOnly) line += '.';
    line += cookie.domain;
    line += cookie.hostOnly ? "\tFALSE\t" : "\tTRUE\t";
    line += cookie.path.empty() ? std::string("/") : cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expires);
    line += '\t';
    line += cookie.name;
    line += '\t';
    line += cookie.value;
    return line;
}

std::optional<StoredCookie> parseCookieJarLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    StoredCookie cookie;
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // A cookie with an empty value may have lost its last tab.
    if (fields.size() == 6) fields.emplace_back();
    if (fields.size() != 7) return std::nullopt;

    std::string_view domain = fields[0];
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    cookie.domain = lowerAscii(domain);
    cookie.hostOnly = !equalsIgnoringCase(fields[1], "TRUE");
    cookie.path = fields[2].empty() ? std::string("/") : std::string(fields[2]);
    cookie.secure = equalsIgnoringCase(fields[3], "TRUE");
    const auto [end, error] =
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), cookie.expires);
    if (error != std::errc() || end != fields[4].data() + fields[4].size() || cookie.expires < 0) {
        return std::nullopt;
    }
    cookie.name = fields[5];
    cookie.value = fields[6];
    // One leading dot marks a domain cookie. A domain starting with another dot or with "#"
    // is no host name, and its line would not read back (a "#" line is a comment).
    if (cookie.domain.empty() || cookie.domain.front() == '.' || cookie.domain.front() == '#' ||
        cookie.name.empty()) {
        return std::nullopt;
    }
    // Only what cookieJarLine can write back is taken: a cookie that could not be written
    // would vanish from the jar at its next write.
    if (!fitsInField(cookie.domain) || !fitsInField(cookie.path) || !fitsInField(cookie.name) ||
        !fitsInField(cookie.value)) {
        return std::nullopt;
    }
    return cookie;
}

}  // namespace qelt::platform
