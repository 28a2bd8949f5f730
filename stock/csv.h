#pragma once
// Comma-separated values as RFC 4180 has them: fields split by commas, records by line
// breaks, a field in double quotes may hold commas, line breaks and quotes (doubled). Works on
// GBK or UTF-8 bytes alike: no trail byte of either is a comma, a quote or a line break.

#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

struct CsvRecord {
    int line = 0;  // 1-based line of the file where the record begins
    TextList fields;
    // A quote left open to the end of the text, or text after a closing quote: the fields
    // are what could be read, and the record is not to be trusted.
    bool malformed = false;
};

// Records end at LF, CR LF or a lone CR; a line that is empty gives no record.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// The field as it is written into a file: quoted when it holds a comma, a quote, a line break
// or blanks at its ends. A field that a spreadsheet would take for a formula (it begins with
// = + - @, a tab or CR) is written with an apostrophe before it, so that text a buyer or an
// outside page put into the lists is shown, never run.
Text CsvField(std::string_view field);

}  // namespace qelt
