#pragma once
// The service's log: one line per event on standard error, the local time first, as the
// system journal (journalctl) keeps it. Each line goes out in one write, so that lines of two
// threads never mix. Nothing secret is ever given to it: no password, no card key.

#include <string>
#include <string_view>

#include "text/text.h"

namespace qelt {

// A line in UTF-8; line breaks in it become " / ", so that one event stays one line.
void LogLine(std::string_view utf8);
// A line in GBK, as the lists and the seller's messages are.
void LogGbk(std::string_view gbk);

// The event's text as LogLine writes it after the time. A buyer's memo and a command's words
// are outsiders' bytes: every control character but the line breaks (C0, DEL and the C1
// range U+0080 to U+009F) and every byte of no well-formed UTF-8 character is written as
// "\xHH", so that an escape sequence never acts on the terminal that shows the log (colours,
// a cleared screen, a window title) and a line never pretends to be two. Chinese text stays
// as it is.
std::string LogText(std::string_view utf8);

}  // namespace qelt
