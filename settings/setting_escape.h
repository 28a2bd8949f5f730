#pragma once
// A text of several lines as one value line of qelt.ini, and back. The file holds one value a
// line and trims each, so line breaks, a backslash and the spaces at either end are written
// as escapes: "\n" (LF), "\r" (CR), "\t" (tab), "\s" (space), "\\" (backslash), and "\xHH"
// for any other control character and for a byte that begins no GBK character (a lead byte
// without its trail byte, 0xFF). Texts are GBK, walked by the code page's rule
// (platform::gbkCharacterLength): a second byte that is a backslash stays part of its
// character, and a line break after a lead byte is a line break.

#include <string_view>

#include "text/text.h"

namespace qelt {

Text EscapeSettingValue(std::string_view gbk);
// An escape it does not know is kept as written.
Text UnescapeSettingValue(std::string_view escaped);

}  // namespace qelt
