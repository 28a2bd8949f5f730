#include "web/cookie_text.h"

namespace qelt {

namespace {

constexpr std::string_view kDeletedMark = "=deleted";
constexpr std::string_view kEntrySeparator = "; ";

Text dropLast(const Text& text, std::size_t count) {
    return textLeft(text, static_cast<int>(text.size()) - static_cast<int>(count));
}

}  // namespace

Text MergeCookies(Text& older, Text& newer) {
    older = removeAllSpaces(older);
    newer = removeAllSpaces(newer);
    const TextList olderEntries = splitText(older, ";");
    TextList merged = splitText(newer, ";");
    for (const Text& entry : olderEntries) {
        if (!HasCookieNamed(merged, CookieName(entry))) merged.push_back(entry);
    }
    Text joined;
    for (const Text& entry : merged) {
        if (textRight(entry, static_cast<int>(kDeletedMark.size())) == kDeletedMark) continue;
        joined += entry;
        joined += kEntrySeparator;
    }
    older = DedupePieces(dropLast(joined, kEntrySeparator.size()), kEntrySeparator);
    return older;
}

Text CookieName(std::string_view entry) {
    const int equals = findText(entry, "=");
    if (equals == -1) return trimBothEnds(entry);
    return trimBothEnds(textLeft(entry, equals - 1));
}

bool HasCookieNamed(const TextList& entries, std::string_view name) {
    for (const Text& entry : entries) {
        if (CookieName(entry) == name) return true;
    }
    return false;
}

Text DedupePieces(std::string_view text, std::string_view separator) {
    TextList kept;
    Text result;
    for (const Text& piece : splitText(text, separator)) {
        if (IndexOfText(kept, piece) != -1) continue;
        kept.push_back(piece);
        result += piece;
        result += separator;
    }
    return dropLast(result, separator.size());
}

int IndexOfText(const TextList& list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) return static_cast<int>(i + 1);
    }
    return -1;
}

}  // namespace qelt
