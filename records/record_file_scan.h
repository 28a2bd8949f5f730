#pragma once
// The bytes a record file's lines are cut at, found 64 at a time: a load of 100,000 rows has
// to take not much longer than reading the file, which a search call for each line end and
// each dash would rule out (a card key is full of dashes). Bit i of a mask stands for byte i
// of a block of 64.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QELT_RECORD_SCAN_SSE2 1
#endif

namespace qelt {

struct BlockMasks {
    std::uint64_t lineFeeds = 0;
    std::uint64_t dashes = 0;
};

// Byte by byte: where there are no vector instructions, and to check those.
BlockMasks MasksOfBlockPlain(const char* p);

// The masks of the 64 bytes from p on.
inline BlockMasks MasksOfBlock(const char* p) {
#ifdef QELT_RECORD_SCAN_SSE2
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const auto maskOf = [&](char wanted) {
        const __m128i w = _mm_set1_epi8(wanted);
        const auto part = [&](__m128i bytes) {
            return static_cast<std::uint64_t>(
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, w))));
        };
        return part(b0) | part(b1) << 16 | part(b2) << 32 | part(b3) << 48;
    };
    return {maskOf('\n'), maskOf('-')};
#else
    return MasksOfBlockPlain(p);
#endif
}

struct ContentMeasure {
    std::size_t textSize = 0;  // the bytes before the first zero byte, all when there is none
    std::size_t lineEnds = 0;  // the CR LF pairs among them
};
ContentMeasure MeasureContent(std::string_view content);

// Hands each line of content to onLine(line, separators): a line ends at the first CR LF
// after its start (a line feed alone stays in it) or at the end of content, and is given
// without its CR LF, possibly empty. separators holds the start of every run of four dashes
// in the line, ascending; runs overlap where more dashes stand in a row ("-----" gives two).
// separators is the caller's, so that it allocates once.
template <class OnLine>
void ForEachRecordLine(std::string_view content, std::vector<const char*>& separators,
                       OnLine&& onLine) {
    constexpr std::size_t kBlock = 64;
    const char* const base = content.data();
    const std::size_t size = content.size();
    std::size_t lineStart = 0;
    std::uint64_t before = 0;  // the dashes of the block before
    separators.clear();
    for (std::size_t block = 0; block < size; block += kBlock) {
        BlockMasks masks;
        if (size - block >= kBlock) {
            masks = MasksOfBlock(base + block);
        } else {
            char tail[kBlock] = {};  // zero bytes: none of those looked for
            std::memcpy(tail, base + block, size - block);
            masks = MasksOfBlock(tail);
        }
        const std::uint64_t d = masks.dashes;
        const std::uint64_t runEnds =
            d & (d << 1 | before >> 63) & (d << 2 | before >> 62) & (d << 3 | before >> 61);
        before = d;
        for (std::uint64_t events = masks.lineFeeds | runEnds; events != 0;) {
            const std::uint64_t lowest = events & (~events + 1);
            events ^= lowest;
            const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(lowest));
            if ((masks.lineFeeds & lowest) == 0) {
                separators.push_back(base + at - 3);
                continue;
            }
            // Only a CR before it makes the line feed a line end. That CR is in this line:
            // the byte before a line's start is the LF that ended the line before.
            if (at == 0 || base[at - 1] != '\r') continue;
            onLine(std::string_view(base + lineStart, at - 1 - lineStart), separators);
            separators.clear();
            lineStart = at + 1;
        }
    }
    if (lineStart < size) onLine(content.substr(lineStart), separators);
}

}  // namespace qelt
