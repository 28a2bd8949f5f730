#pragma once
// Reading the raw header block of a response: its redirect target and its cookies.

#include <string_view>

#include "text/text.h"

namespace qelt {

// The raw header block as the caller receives it: the block itself when it fits, with its
// terminating zero byte, in 5000 bytes; otherwise 5000 spaces.
Text RawHeaderText(std::string_view block);

// The status code of a header block's first line ("HTTP/1.1 200 OK" gives 200); 0 when the
// line is no status line.
int ResponseStatus(std::string_view block);

// Walks the lines of a raw header block. location becomes the value of the last line holding
// "Location:" (Content-Location counts) and keeps its value when there is none. The result is
// the first name=value piece of every Set-Cookie line, joined by "; ".
Text ReadResponseLines(std::string_view rawHeaders, Text& location);

}  // namespace qelt
