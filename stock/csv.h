#pragma once
// Comma-separated values as RFC 4180 has them: fields split by commas, records by line
// breaks, a field in double quotes may hold commas, line breaks and quotes (doubled). Works on
// GBK or UTF-8 bytes alike: no trail byte of either is a comma, a quote or a line break.

#include <cstddef>
#include <functional>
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
    // A quoted field held a line break.
    bool lineBreak = false;
    // The reader kept fewer fields, or less of a field, than the record had (CsvReader's
    // limits): it is no record of the caller's form.
    bool cut = false;
};

// Records end at LF, CR LF or a lone CR; a line that is empty gives no record.
std::vector<CsvRecord> ParseCsv(std::string_view text);

// The same, a part of the text at a time: a file of 300 MB is read through one buffer.
// Every part but the last ends with a line feed, so that a record is cut only inside a quoted
// field. With the limits, a record keeps at most mostFields fields and no byte of a field
// after a line break in it (cut says so): a quote left open on the first line then holds
// nothing of the rest of the file in memory.
class CsvReader {
  public:
    struct Limits {
        std::size_t mostFields = 0;  // 0: no limit
        bool dropAfterLineBreak = false;
    };
    CsvReader() = default;
    explicit CsvReader(Limits limits) : limits_(limits) {}
    void Feed(std::string_view part, bool last, const std::function<void(CsvRecord&)>& onRecord);

  private:
    void put(char c);
    void endField();

    Limits limits_;
    int line_ = 1;
    bool inQuotes_ = false;  // the last part ended inside a quoted field of record_
    CsvRecord record_;
    Text field_;
};

// The field as it is written into a file: quoted when it holds a comma, a quote, a line break
// or blanks at its ends. A field that a spreadsheet would take for a formula (it begins with
// = + - @, a tab or CR) is written with an apostrophe before it, so that text a buyer or an
// outside page put into the lists is shown, never run. So is one that begins with
// apostrophes before such a character: the program's import then tells its guard apart from
// the field's own apostrophes (UnguardedCsvField).
Text CsvField(std::string_view field);
// A field read from the program's own export, without the apostrophe CsvField put before it.
std::string_view UnguardedCsvField(std::string_view field);

}  // namespace qelt
