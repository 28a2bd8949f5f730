// libFuzzer target: a caller's cookie text merged with a response's cookies, and the piece
// operations under it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "web/cookie_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    FuzzedDataProvider input(data, size);
    const Text separator = input.ConsumeRandomLengthString(3);
    Text older = input.ConsumeRandomLengthString(512);
    Text newer = input.ConsumeRemainingBytesAsString();

    const Text merged = MergeCookies(older, newer);
    FUZZ_CHECK(merged == older);
    FUZZ_CHECK(newer == removeAllSpaces(newer));
    const TextList entries = splitText(merged, "; ");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(entries[i].size() < 8 ||
                   entries[i].compare(entries[i].size() - 8, 8, "=deleted") != 0);
        // Each entry once.
        FUZZ_CHECK(IndexOfText(entries, entries[i]) == static_cast<int>(i) + 1);
    }
    FUZZ_CHECK(merged.find("  ") == Text::npos);

    CookieName(newer);
    if (!separator.empty()) {
        FUZZ_CHECK(DedupePieces(newer, separator).size() <= newer.size());
    }
    return 0;
}
