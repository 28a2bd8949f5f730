#include "web/response_headers.h"

#include "text/extract.h"
#include "web/request_headers.h"

namespace qelt {

namespace {

// The size of the buffer the raw header block is copied into, its zero byte included.
constexpr int kRawHeaderBuffer = 5000;

}  // namespace

Text RawHeaderText(std::string_view block) {
    if (block.size() + 1 > static_cast<std::size_t>(kRawHeaderBuffer)) {
        return blankText(kRawHeaderBuffer);
    }
    return Text(block);
}

int ResponseStatus(std::string_view block) {
    if (!block.starts_with("HTTP/")) return 0;
    const std::size_t space = block.find(' ');
    if (space == std::string_view::npos || block.size() < space + 4) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        const char c = block[i];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

Text ReadResponseLines(std::string_view rawHeaders, Text& location) {
    Text cookies;
    // Header lines end at every CR LF, also one that follows a stray byte of 0x80 or more.
    std::vector<std::string_view> lines;
    splitAtDelimiterBytes(rawHeaders, "\r\n", lines);
    for (std::string_view line : lines) {
        if (findText(line, "Location:") != -1) location = HeaderValue(line);
        if (findText(line, "Set-Cookie") != -1) {
            cookies += trimBothEnds(textBetween(line, "Set-Cookie:", ";"));
            cookies += "; ";
        }
    }
    return textLeft(cookies, static_cast<int>(cookies.size()) - 2);
}

}  // namespace qelt
