#include "platform/regex/cp936_decoder.h"

#ifdef _WIN32
#include "platform/base/codepage.h"
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QELT_CP936_SSE2 1
#endif

namespace qelt::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr int kLeads = 0xFE - 0x81 + 1;
constexpr int kTrails = 0xFE - 0x40 + 1;  // 0x7F included as a hole, so indexing is a subtraction
// The ASCII run copies this many units at once, possibly past the end of the text.
constexpr std::size_t kChunk = 16;

// The code page as two tables, filled from iconv once per process: typing 21,000 mappings by
// hand would be a worse source of truth than the platform's own converter.
struct Cp936Table {
    char16_t single[256];
    // pairs[(lead - 0x81) * kTrails + (trail - 0x40)]; 0 where the trail byte is not one.
    char16_t pairs[kLeads * kTrails];
    bool keepsAsciiApart = true;

    Cp936Table() {
#ifdef _WIN32
        // No iconv there: the code page's own converter, which asks the system's table.
        using iconv_t = int;
        const iconv_t cd = 0;
#else
        iconv_t cd = iconv_open("UTF-16LE", "CP936");
#endif
        for (int b = 0; b < 256; ++b) {
            const char one[] = {static_cast<char>(b)};
            single[b] = b < 0x80 ? static_cast<char16_t>(b) : convert(cd, {one, 1});
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                char16_t& entry = pairs[(lead - 0x81) * kTrails + (trail - 0x40)];
                const char two[] = {static_cast<char>(lead), static_cast<char>(trail)};
                entry =
                    isGbkTrailByte(static_cast<unsigned char>(trail)) ? convert(cd, {two, 2}) : 0;
            }
        }
#ifndef _WIN32
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
#endif
        for (int b = 0x80; b < 256; ++b)
            note(single[b]);
        for (char16_t c : pairs)
            note(c);
    }

    // One character of the code page, or U+FFFD when iconv refuses the bytes or gives
    // anything but one non-surrogate code unit for them.
#ifdef _WIN32
    static char16_t convert(int, std::string_view in) {
        const std::u16string units = gbkToUtf16(in);
        return units.size() == 1 ? units[0] : kReplacement;
    }
#else
    static char16_t convert(iconv_t cd, std::string_view in) {
        if (cd == reinterpret_cast<iconv_t>(-1)) return kReplacement;
        char out[8];
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0 || sizeof out - outLeft != 2) {
            return kReplacement;
        }
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                             static_cast<unsigned char>(out[1]) << 8);
        return c >= 0xD800 && c <= 0xDFFF ? kReplacement : c;
    }
#endif

    void note(char16_t c) {
        if (c != 0 && (c < 0x80 || c == 0x2028 || c == 0x2029)) keepsAsciiApart = false;
    }
};

const Cp936Table& table() {
    static const Cp936Table instance;
    return instance;
}

// Widens the next kChunk bytes into units and returns how many of them are ASCII, counted
// from the first; the units after those are scratch that the caller overwrites.
std::size_t widenAsciiRun(const unsigned char* in, char16_t* out) {
#ifdef QELT_CP936_SSE2
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return high == 0 ? kChunk : static_cast<std::size_t>(std::countr_zero(high));
#else
    for (std::size_t k = 0; k < kChunk; ++k)
        out[k] = in[k];
    for (std::size_t k = 0; k < kChunk; ++k)
        if (in[k] >= 0x80) return k;
    return kChunk;
#endif
}

}  // namespace

bool cp936KeepsAsciiApart() {
    return table().keepsAsciiApart;
}

bool isCp936CharStart(std::string_view bytes, std::size_t offset) {
    if (offset == 0 || offset >= bytes.size()) return true;
    // A byte below 0x40 is neither a lead nor a trail, so the character after it starts a
    // fresh sequence; walk forward from the last such byte.
    std::size_t at = offset;
    while (at > 0 && static_cast<unsigned char>(bytes[at - 1]) >= 0x40)
        --at;
    while (at < offset)
        at += cp936CharLength(bytes, at);
    return at == offset;
}

void Cp936Text::decode(std::string_view bytes) {
    const Cp936Table& t = table();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = std::min(bytes.size(), kMaxBytes);
    // There are never more units than bytes; the buffer only grows, so a page of the usual
    // size is decoded without touching the allocator.
    if (units_.size() < n + kChunk) units_.resize(n + kChunk);
    pairUnits_.clear();
    char16_t* out = units_.data();

    std::size_t i = 0;
    std::size_t u = 0;
    while (i < n) {
        if (i + kChunk <= n) {
            const std::size_t ascii = widenAsciiRun(in + i, out + u);
            i += ascii;
            u += ascii;
            if (ascii == kChunk) continue;
        }
        // Characters one at a time until the next ASCII byte (or, near the end, to the end).
        do {
            const unsigned char b = in[i];
            if (isGbkLeadByte(b) && i + 1 < n) {
                const unsigned trail = in[i + 1] - 0x40u;
                if (trail < static_cast<unsigned>(kTrails)) {
                    const char16_t c = t.pairs[(b - 0x81) * kTrails + trail];
                    if (c != 0) {
                        pairUnits_.push_back(static_cast<std::uint32_t>(u));
                        out[u++] = c;
                        i += 2;
                        continue;
                    }
                }
            }
            out[u++] = t.single[b];
            ++i;
        } while (i < n && (in[i] >= 0x80 || i + kChunk > n));
    }
    size_ = u;
}

std::size_t Cp936Text::byteOffset(std::size_t unit) const {
    const auto pairsBefore =
        std::lower_bound(pairUnits_.begin(), pairUnits_.end(), unit) - pairUnits_.begin();
    return unit + static_cast<std::size_t>(pairsBefore);
}

std::u16string decodeCp936(std::string_view bytes) {
    Cp936Text text;
    text.decode(bytes);
    return std::u16string(text.view());
}

}  // namespace qelt::platform
