#include "settings/setting_escape.h"

#include "platform/base/codepage.h"

namespace qelt {

namespace {

// The code page's own rule: a lead byte followed by a line break is no character, so the
// line break is escaped like any other and a value stays on its line.
std::size_t characterLength(std::string_view text, std::size_t i) {
    return platform::gbkCharacterLength(text, i);
}

void appendHexEscape(Text& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Text EscapeSettingValue(std::string_view gbk) {
    // Blanks inside the text stay readable; only those at its ends would be trimmed away.
    std::size_t first = 0;
    while (first < gbk.size() && isBlank(gbk[first]))
        ++first;
    std::size_t last = gbk.size();
    while (last > first && isBlank(gbk[last - 1]))
        --last;
    Text out;
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t length = characterLength(gbk, i);
        const unsigned char c = static_cast<unsigned char>(gbk[i]);
        const bool atEnd = i < first || i >= last;
        if (length == 2) {
            out += gbk.substr(i, 2);
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += atEnd ? "\\t" : "\t";
        } else if (c == ' ') {
            out += atEnd ? "\\s" : " ";
        } else if (c < 0x20 || c == 0x7F || c >= 0x81) {
            // A byte of 0x81 or more here begins no character: written raw, it would take the
            // backslash of the escape after it for its second byte when read back.
            appendHexEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out;
}

Text UnescapeSettingValue(std::string_view escaped) {
    Text out;
    for (std::size_t i = 0; i < escaped.size();) {
        const std::size_t length = characterLength(escaped, i);
        if (length == 2 || escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped.substr(i, length);
            i += length;
            continue;
        }
        const char next = escaped[i + 1];
        i += 2;
        switch (next) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 's':
                out += ' ';
                break;
            case 'x':
                if (i + 1 < escaped.size() && hexDigit(escaped[i]) >= 0 &&
                    hexDigit(escaped[i + 1]) >= 0) {
                    out += static_cast<char>(hexDigit(escaped[i]) * 16 + hexDigit(escaped[i + 1]));
                    i += 2;
                    break;
                }
                [[fallthrough]];
            default:
                out += '\\';
                out += next;
        }
    }
    return out;
}

}  // namespace qelt
