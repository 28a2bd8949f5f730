#pragma once
// Cookie texts: "name=value" entries joined by "; ", the form in which a caller holds cookies
// outside the shared cookie store.

#include <string_view>

#include "text/text.h"

namespace qelt {

// Merges the cookies of a response (newer) into a caller's cookie text (older): the newer
// entries first, in their order, then the older entries whose names the newer side lacks.
// Entries ending in "=deleted" are dropped, repeated entries kept once, every space removed.
// The result is also stored into older; newer is left with its spaces removed.
Text MergeCookies(Text& older, Text& newer);
// The trimmed text before the entry's first "=", or the whole trimmed entry without one.
Text CookieName(std::string_view entry);
// Whether some entry of the list has exactly that name.
bool HasCookieNamed(const TextList& entries, std::string_view name);
// The text with every repeat of a piece left out, pieces byte for byte.
Text DedupePieces(std::string_view text, std::string_view separator);
// 1-based position of the first element equal to the text, or -1.
int IndexOfText(const TextList& list, std::string_view text);

}  // namespace qelt
