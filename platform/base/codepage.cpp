#include "platform/base/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace qelt::platform {

namespace {

// glibc's CP936 is Windows' code page 936: GBK plus 0x80 for the euro sign.
constexpr const char* kCodePage = "CP936";

// One conversion descriptor per thread and direction: iconv_t keeps shift state and must
// not be shared between threads.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the input in one pass. On a byte sequence iconv refuses, skip() says how many
    // input bytes to step over and what to append in their place.
    template <typename Skip>
    std::string run(const char* data, std::size_t size, Skip skip) {
        std::string out;
        if (!ok()) return out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(size * 2 + 16);
        char* in = const_cast<char*>(data);
        std::size_t inLeft = size;
        std::size_t used = 0;
        while (inLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            const std::size_t r = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ (a sequence without a mapping) or EINVAL (cut off at the end).
            const std::size_t offset = static_cast<std::size_t>(in - data);
            std::string replacement;
            std::size_t step = skip(offset, errno == EINVAL, replacement);
            if (step == 0 || step > inLeft) step = inLeft;
            if (out.size() - used < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
            in += step;
            inLeft -= step;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

  private:
    iconv_t cd_;
};

Converter& gbkToUtf8Converter() {
    thread_local Converter converter("UTF-8", kCodePage);
    return converter;
}

Converter& gbkToUtf16Converter() {
    thread_local Converter converter("UTF-16LE", kCodePage);
    return converter;
}

Converter& utf32ToGbkConverter() {
    thread_local Converter converter(kCodePage, "UTF-32LE");
    return converter;
}

// A well-formed but unmapped pair is one character and becomes one replacement; any other
// refused byte is replaced on its own, so the decoder resynchronises at the next byte.
std::size_t gbkStep(std::string_view gbk, std::size_t offset) {
    return gbkCharacterLength(gbk, offset);
}

void appendUtf32(std::string& out, char32_t c) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((c >> shift) & 0xFF);
}

bool isScalar(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// Decodes UTF-8 into UTF-32LE bytes; every malformed sequence (bad lead, missing
// continuation, overlong form, surrogate, beyond U+10FFFF) becomes one "?".
std::string utf8ToUtf32(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 4);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (b0 < 0x80) {
            appendUtf32(out, b0);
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
        appendUtf32(out, c);
        i += taken;
    }
    return out;
}

std::string utf16ToUtf32(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 4);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'?';  // a lone surrogate
        }
        appendUtf32(out, c);
    }
    return out;
}

std::string utf32ToGbk(const std::string& utf32) {
    // Each refused input is one whole code point (four bytes): a character GBK lacks.
    return utf32ToGbkConverter().run(utf32.data(), utf32.size(),
                                     [](std::size_t, bool, std::string& replacement) {
                                         replacement = "?";
                                         return std::size_t{4};
                                     });
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    return gbkToUtf8Converter().run(gbk.data(), gbk.size(),
                                    [gbk](std::size_t offset, bool, std::string& replacement) {
                                        replacement = "\xEF\xBF\xBD";  // U+FFFD
                                        return gbkStep(gbk, offset);
                                    });
}

std::u16string gbkToUtf16(std::string_view gbk) {
    const std::string bytes = gbkToUtf16Converter().run(
        gbk.data(), gbk.size(), [gbk](std::size_t offset, bool, std::string& replacement) {
            replacement = "\xFD\xFF";  // U+FFFD, little-endian
            return gbkStep(gbk, offset);
        });
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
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
