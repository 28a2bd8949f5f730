// libFuzzer target: the scanning primitives and the extraction helpers on arbitrary bytes.
// The first byte picks the length of the pattern; the rest is pattern and text.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "text/extract.h"
#include "text/text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    if (size == 0) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = std::min<std::size_t>(data[0] % 8, all.size());
    const std::string_view sub = all.substr(0, cut);
    const std::string_view text = all.substr(cut);
    // The two extreme starts too, where start - 1 and start + length would overflow.
    const int start = data[0] == 0     ? std::numeric_limits<int>::min()
                      : data[0] == 255 ? std::numeric_limits<int>::max()
                                       : static_cast<int>(data[0]) - 128;

    for (bool ignoreCase : {false, true}) {
        const int p = findText(text, sub, start, ignoreCase);
        check(p == -1 || (p >= 1 && static_cast<std::size_t>(p) <= text.size() + 1));
        if (p != -1 && !ignoreCase) check(text.substr(p - 1, sub.size()) == sub);
        const int r = findTextReverse(text, sub, start, ignoreCase);
        check(r == -1 || (r >= 1 && static_cast<std::size_t>(r) <= text.size()));
        textBetween(text, sub, sub.substr(0, 1), start, ignoreCase);
        textAfterLast(text, sub, ignoreCase);
        replaceSubtext(text, sub, "#", start, data[0] % 3 - 1, !ignoreCase);
    }
    const TextList pieces = splitText(text, sub);
    std::size_t total = 0;
    for (const Text& piece : pieces)
        total += piece.size();
    check(total <= text.size());
    check(trimBothEnds(text).size() <= text.size());
    check(removeAllSpaces(text).size() <= text.size());
    check(toLowerCase(text).size() == text.size());
    toInt(text);
    return 0;
}
