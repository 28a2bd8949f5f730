#include "records/record_file_scan.h"

#include <algorithm>

namespace qelt {

BlockMasks MasksOfBlockPlain(const char* p) {
    BlockMasks masks;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (p[i] == '\n') masks.lineFeeds |= bit;
        if (p[i] == '-') masks.dashes |= bit;
    }
    return masks;
}

ContentMeasure MeasureContent(std::string_view content) {
    const char* const p = content.data();
    const std::size_t size = content.size();
    ContentMeasure measure;
    if (size == 0) return measure;
    if (p[0] == '\0') return measure;
    std::size_t at = 1;  // where an LF may end a line: after a CR
#ifdef QELT_RECORD_SCAN_SSE2
    // Each byte lane counts up to 255 line ends, then the lanes are summed; a block with a
    // zero byte is left to the loop below.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    bool zeroSeen = false;
    while (!zeroSeen && size - at >= 16) {
        __m128i lanes = zero;
        const std::size_t end = at + 16 * std::min<std::size_t>(255, (size - at) / 16);
        for (; at < end; at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(here, zero)) != 0) {
                zeroSeen = true;
                break;
            }
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1));
            lanes = _mm_sub_epi8(lanes,
                                 _mm_and_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(last, cr)));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        measure.lineEnds += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; at < size && p[at] != '\0'; ++at)
        measure.lineEnds += p[at] == '\n' && p[at - 1] == '\r';
    measure.textSize = at;
    return measure;
}

}  // namespace qelt
