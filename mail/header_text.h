#pragma once
// Texts written into header fields: the subject and display names.

#include <string_view>

#include "text/text.h"

namespace qelt {

// Every run of control characters (CR, LF, tab, ...) becomes one space, so a value can never
// end its header line and start another field.
Text cleanHeaderText(std::string_view text);

// A text of ASCII bytes is written unchanged; any other becomes RFC 2047 encoded words
// "=?gb2312?B?...?=" ("gb18030" for a text beyond GB2312, see mail_charset.h) of at most 62
// Base64 characters, each holding whole characters, joined by CR LF and a space (a folded
// continuation line, RFC 5322 2.2.3).
Text encodeHeaderText(std::string_view gbk);

bool isAsciiText(std::string_view text);

}  // namespace qelt
