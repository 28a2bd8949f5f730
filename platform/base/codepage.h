#pragma once
// Code page 936 (GBK) to and from the platform's Unicode forms.
// Characters that code page 936 lacks become "?"; malformed input never fails, it becomes
// U+FFFD (decoding) or "?" (encoding).

#include <string>
#include <string_view>

namespace qelt::platform {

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
