#include "text/extract.h"

#include "platform/base/codepage.h"

namespace qelt {

namespace {

// Callers write a double quote inside a marker as "#引号".
Text withQuotes(std::string_view marker) {
    return replaceSubtext(marker, GBK("#引号"), "\"", std::nullopt, std::nullopt, true);
}

}  // namespace

Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int start, bool ignoreCase) {
    const Text first = withQuotes(startMarker);
    const Text last = withQuotes(endMarker);
    int p = findText(text, first, start, ignoreCase);
    if (p == -1) return {};
    p += static_cast<int>(first.size());
    const int q = findText(text, last, p, ignoreCase);
    if (q == -1) return {};
    return textMid(text, p, q - p);
}

Text textAfterLast(std::string_view text, std::string_view separator, bool ignoreCase) {
    const int p = findTextReverse(text, separator, std::nullopt, ignoreCase);
    if (p == -1) return {};
    return textRight(text, static_cast<int>(text.size() - separator.size()) - p + 1);
}

}  // namespace qelt
