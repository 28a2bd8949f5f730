// Code page 936 through the system's own tables (MultiByteToWideChar, WideCharToMultiByte):
// the MinGW runtime has no iconv. Malformed and unmapped input is replaced as on Linux.
#include "platform/base/codepage.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace qelt::platform {

namespace {

constexpr UINT kCodePage = 936;
constexpr char16_t kReplacement = 0xFFFD;

bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
bool isTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// One character of the code page (one or two bytes), or nothing when it has no mapping.
bool decodeOne(const char* bytes, int size, char16_t& out) {
    wchar_t unit[4];
    const int n = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, size, unit, 4);
    if (n != 1 || (unit[0] >= 0xD800 && unit[0] <= 0xDFFF)) return false;
    // The system maps GBK's user-defined areas to private-use characters, which no text of
    // the shop's means and which the Linux build (glibc's table) leaves unmapped.
    if (unit[0] >= 0xE000 && unit[0] <= 0xF8FF) return false;
    // The system's table gives a private-use character for the single byte 0xFF, which GBK
    // leaves unassigned; the Linux build refuses it.
    if (size == 1 && static_cast<unsigned char>(bytes[0]) == 0xFF) return false;
    out = static_cast<char16_t>(unit[0]);
    return true;
}

// The decoding every conversion from GBK shares: a well-formed but unmapped pair is one
// character and becomes one replacement; any other refused byte is replaced on its own, so
// the decoder resynchronises at the next byte.
std::u16string decodeGbk(std::string_view gbk) {
    std::u16string out;
    out.reserve(gbk.size());
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        const bool pair = isLeadByte(b) && i + 1 < gbk.size() &&
                          isTrailByte(static_cast<unsigned char>(gbk[i + 1]));
        const int size = pair ? 2 : 1;
        char16_t c = kReplacement;
        if (!decodeOne(gbk.data() + i, size, c)) c = kReplacement;
        out += c;
        i += static_cast<std::size_t>(size);
    }
    return out;
}

bool isScalar(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Decodes UTF-8 into code points; every malformed sequence (bad lead, missing continuation,
// overlong form, surrogate, beyond U+10FFFF) becomes one "?".
std::u32string utf8ToUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (b0 < 0x80) {
            out += b0;
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            length = 2, c = b0 & 0x1F, minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3, c = b0 & 0x0F, minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4, c = b0 & 0x07, minimum = 0x10000;
        }
        int taken = 1;
        while (length > 0 && taken < length && i + taken < s.size() &&
               (static_cast<unsigned char>(s[i + taken]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(s[i + taken]) & 0x3F);
            ++taken;
        }
        if (length == 0 || taken < length || c < minimum || !isScalar(c)) c = U'?';
        out += c;
        i += static_cast<std::size_t>(taken);
    }
    return out;
}

std::u32string utf16ToUtf32(std::u16string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'?';  // a lone surrogate
        }
        out += c;
    }
    return out;
}

// Every code point the code page lacks becomes one "?": those beyond the BMP before the
// system sees them (it would make one "?" of each surrogate), the others by the system's
// default character, with no best-fit look-alikes.
std::string utf32ToGbk(const std::u32string& utf32) {
    std::wstring units;
    units.reserve(utf32.size());
    for (char32_t c : utf32)
        units += c > 0xFFFF || (c >= 0xE000 && c <= 0xF8FF) ? L'?' : static_cast<wchar_t>(c);
    if (units.empty()) return {};
    const int size = static_cast<int>(units.size());
    const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units.data(), size, nullptr,
                                      0, "?", nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units.data(), size, out.data(), n, "?",
                            nullptr);
    }
    return out;
}

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
    return decodeGbk(gbk);
}

std::string gbkToUtf8(std::string_view gbk) {
    const std::u16string utf16 = decodeGbk(gbk);
    // Every unit is a BMP character (never a surrogate), so each is one UTF-8 sequence.
    std::string out;
    out.reserve(utf16.size() * 3);
    for (char16_t c : utf16) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf8ToGbk(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(utf8);
    return utf32ToGbk(utf8ToUtf32(utf8));
}

std::string utf16ToGbk(std::u16string_view utf16) {
    return utf32ToGbk(utf16ToUtf32(utf16));
}

}  // namespace qelt::platform
