#pragma once
// A list written as a CSV file for spreadsheet programs: UTF-8 with a byte-order mark (without
// it they take the bytes for the system's code page), CR LF after each record, a first record
// naming the columns. The row number is left out: it is the list's position, not data.

#include <span>
#include <string_view>

#include "records/record_list.h"
#include "text/text.h"

namespace qelt {

// names: the data columns' names (GBK), one per data column. The result is UTF-8.
std::string ListAsCsv(const RecordList& list, std::span<const Text> names);

// The same in two steps, for the window: the records in GBK, read from the list on the list's
// thread (quick), and the file's bytes made of them (the conversion, the larger part) on
// another.
Text ListCsvRecords(const RecordList& list, std::span<const Text> names);
std::string CsvFileBytes(std::string_view gbkRecords);

}  // namespace qelt
