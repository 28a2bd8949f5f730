#include "mail/header_text.h"

#include "mail/base64.h"
#include "mail/mail_charset.h"
#include "platform/base/codepage.h"

namespace qelt {

namespace {

// 62 Base64 characters hold at most 15 groups of 4, that is 45 bytes.
constexpr std::size_t kWordBytes = 62 / 4 * 3;

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Bytes of the GBK character starting at `at`; a stray lead byte stands alone, so a control
// character after it is still seen as one, and an encoded word never ends inside a character.
std::size_t characterLength(std::string_view text, std::size_t at) {
    return platform::gbkCharacterLength(text, at);
}

}  // namespace

Text cleanHeaderText(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = characterLength(text, i);
        if (length == 1 && isControl(static_cast<unsigned char>(text[i]))) {
            while (i < text.size() && isControl(static_cast<unsigned char>(text[i])))
                ++i;
            out += ' ';
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

bool isAsciiText(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

Text encodeHeaderText(std::string_view gbk) {
    if (isAsciiText(gbk)) return Text(gbk);
    const MailCharsetText text = toMailCharset(gbk);
    const std::string_view bytes = text.bytes;
    Text out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && end - at + characterLength(bytes, end) <= kWordBytes) {
            end += characterLength(bytes, end);
        }
        if (!out.empty()) out += "\r\n ";
        out += "=?" + text.charset + "?B?" + base64Encode(bytes.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

}  // namespace qelt
