#include "web/request_headers.h"

#include "text/extract.h"

namespace qelt {

Text HeaderValue(std::string_view line) {
    const int colon = findText(line, ":");
    if (colon == -1) return {};
    return trimBothEnds(textMid(line, colon + 1, static_cast<int>(line.size())));
}

Text RequestAgent(std::string_view headers) {
    if (findText(headers, "User-Agent:", 1, true) == -1) return Text(DefaultAgent);
    // The value is cut with the name's exact case; a line in another case falls back to the
    // value after the first colon of the whole text.
    Text agent = trimBothEnds(textBetween(headers, "User-Agent:", "\r\n"));
    if (agent.empty()) agent = HeaderValue(headers);
    return agent;
}

Text CompleteRequestHeaders(std::string_view headers, std::string_view url,
                            std::string_view cookies) {
    Text block(headers);
    const auto lacks = [&block](std::string_view name) { return findText(block, name) == -1; };
    if (lacks("Referer:")) {
        block += block.empty() ? "Referer: " : "\r\nReferer: ";
        block += url;
    }
    if (lacks("Accept:")) block += "\r\nAccept: */*";
    if (lacks("Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
    if (lacks("Content-Type:")) block += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (!cookies.empty()) {
        block += "\r\nCookie: ";
        block += cookies;
    }
    return block;
}

}  // namespace qelt
