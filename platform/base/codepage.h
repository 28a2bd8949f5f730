#pragma once
// Code page 936 (GBK) to and from the platform's Unicode forms.
// Characters that code page 936 lacks become "?"; malformed input never fails, it becomes
// U+FFFD (decoding) or "?" (encoding).

#include <cstddef>
#include <string>
#include <string_view>

namespace qelt::platform {

// Where a GBK character ends, as code page 936 reads it: a lead byte (0x81 to 0xFE) followed
// by a trail byte (0x40 to 0xFE, not 0x7F) is one character of two bytes; every other byte is
// one on its own: ASCII, the euro sign 0x80, 0xFF, and a lead byte with no trail byte after
// it, so that a line break, a quote or a brace right after a stray lead byte is still itself.
// The one rule for every walk over GBK text that must agree with the decoder; the scanning
// primitives of text/text.h keep an older, looser one (see there).
inline bool isGbkLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
inline bool isGbkTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}
// The byte count (1 or 2) of the character that starts at offset, which is within gbk.
inline std::size_t gbkCharacterLength(std::string_view gbk, std::size_t offset) {
    return isGbkLeadByte(static_cast<unsigned char>(gbk[offset])) && offset + 1 < gbk.size() &&
                   isGbkTrailByte(static_cast<unsigned char>(gbk[offset + 1]))
               ? 2
               : 1;
}

std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);
std::u16string gbkToUtf16(std::string_view gbk);
std::string utf16ToGbk(std::u16string_view utf16);

}  // namespace qelt::platform

// A GBK literal written in the (UTF-8) source: converted once, on first use.
#define GBK(literal)                                                               \
    ([]() -> const std::string& {                                                  \
        static const std::string converted = ::qelt::platform::utf8ToGbk(literal); \
        return converted;                                                          \
    }())
