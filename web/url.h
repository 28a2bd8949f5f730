#pragma once
// Cutting a URL into the pieces an HTTP connection takes: host, port and object name (path
// and query). None of these fails: unusual input gives an unusual text or number.

#include <optional>
#include <string_view>

#include "text/text.h"

namespace qelt {

// The host, lower-cased. A URL without "https://" or "http://" is taken as plain HTTP.
// keepPort leaves a ":port" on the host. mainDomainOnly keeps the last two labels of the host;
// levelCount, when given, keeps that many last labels instead (less than 1: the whole host).
Text UrlHost(std::string_view url, bool mainDomainOnly = false, bool keepPort = false,
             std::optional<int> levelCount = std::nullopt);
// The port the URL names, or 443 for "https" and 80 for everything else; 0 for a port text
// without leading digits.
int UrlPort(std::string_view url);
// The path with its query, in the URL's own case; "/" when the URL has none.
Text UrlPath(std::string_view url);

}  // namespace qelt
