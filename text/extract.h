#pragma once
// Cutting a value out of a larger text: a page, a header block, a cookie text, a URL.

#include "text/text.h"

namespace qelt {

// The text between the first startMarker found from position start and the first endMarker
// after it; empty when either is missing. "#引号" in a marker stands for a double quote.
Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                 int start = 0, bool ignoreCase = false);
// Everything after the last occurrence of separator; empty when it does not occur.
Text textAfterLast(std::string_view text, std::string_view separator, bool ignoreCase = false);

}  // namespace qelt
