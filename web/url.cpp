#include "web/url.h"

#include "text/extract.h"

namespace qelt {

namespace {

// The last `count` dot-separated labels of a host (the whole host when it has fewer).
Text lastLabels(std::string_view host, int count) {
    if (count < 1) return Text(host);
    std::size_t cut = host.size();
    for (int seen = 0; seen < count; ++seen) {
        if (cut == 0) return Text(host);
        const std::size_t dot = host.rfind('.', cut - 1);
        if (dot == std::string_view::npos) return Text(host);
        cut = dot;
    }
    return Text(host.substr(cut + 1));
}

}  // namespace

Text UrlHost(std::string_view url, bool mainDomainOnly, bool keepPort,
             std::optional<int> levelCount) {
    Text lowered = toLowerCase(url);
    if (textRight(lowered, 1) != "/") lowered += "/";
    Text host;
    if (textLeft(lowered, 8) == "https://") {
        host = textBetween(lowered, "https://", "/");
    } else {
        if (findText(lowered, "http://") == -1) lowered = "http://" + lowered;
        host = textBetween(lowered, "http://", "/");
    }
    Text port;
    const int colon = findText(host, ":");
    if (colon != -1) {
        port = textMid(host, colon, static_cast<int>(host.size()));
        host = textLeft(host, colon - 1);
    }
    if (levelCount) {
        host = lastLabels(host, *levelCount);
    } else if (mainDomainOnly) {
        host = lastLabels(host, 2);
    }
    return keepPort ? host + port : host;
}

int UrlPort(std::string_view url) {
    const Text host = UrlHost(url, false, true);
    if (findText(host, ":") != -1) return toInt(textAfterLast(host, ":"));
    return toLowerCase(textLeft(url, 5)) == "https" ? 443 : 80;
}

Text UrlPath(std::string_view url) {
    const Text host = UrlHost(url);
    int hostAt = findText(url, host, 1, true);
    if (hostAt < 1) hostAt = 1;
    const int slash = findText(url, "/", hostAt);
    if (slash == -1) return "/";
    return textMid(url, slash, static_cast<int>(url.size()));
}

}  // namespace qelt
