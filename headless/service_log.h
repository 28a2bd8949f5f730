#pragma once
// The service's log: one line per event on standard error, the local time first, as the
// system journal (journalctl) keeps it. Each line goes out in one write, so that lines of two
// threads never mix. Nothing secret is ever given to it: no password, no card key.

#include <string_view>

#include "text/text.h"

namespace qelt {

// A line in UTF-8; line breaks in it become " / ", so that one event stays one line.
void LogLine(std::string_view utf8);
// A line in GBK, as the lists and the seller's messages are.
void LogGbk(std::string_view gbk);

}  // namespace qelt
