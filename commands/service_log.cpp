#include "commands/service_log.h"

#include <cstdio>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"

namespace qelt {

namespace {

unsigned char byteAt(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// The length of the well-formed UTF-8 character at i (RFC 3629 section 4: no overlong form,
// no surrogate, nothing beyond U+10FFFF), or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const unsigned char lead = byteAt(text, i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byteAt(text, i + 1) < low || byteAt(text, i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byteAt(text, i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

void appendHex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

}  // namespace

std::string LogText(std::string_view utf8) {
    std::string line;
    line.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = byteAt(utf8, i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            if (i + 1 < utf8.size()) line += " / ";
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(utf8, i);
        // U+0080 to U+009F are C2 80 to C2 9F: CSI (U+009B) starts an escape sequence too.
        const bool c1 = length == 2 && c == 0xC2 && byteAt(utf8, i + 1) <= 0x9F;
        if (length == 0 || c < 0x20 || c == 0x7F || c1) {
            for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k)
                appendHex(line, byteAt(utf8, i + k));
            i += length == 0 ? 1 : length;
            continue;
        }
        line.append(utf8, i, length);
        i += length;
    }
    return line;
}

void LogLine(std::string_view utf8) {
    const platform::LocalTime now = platform::localNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    std::string line = stamp + LogText(utf8) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void LogGbk(std::string_view gbk) {
    LogLine(platform::gbkToUtf8(gbk));
}

}  // namespace qelt
