#include "stock/list_csv.h"

#include "platform/base/codepage.h"
#include "stock/csv.h"

namespace qelt {

Text ListCsvRecords(const RecordList& list, std::span<const Text> names) {
    Text gbk;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (c > 0) gbk += ',';
        gbk += CsvField(names[c]);
    }
    gbk += "\r\n";
    for (int r = 0; r < list.RowCount(); ++r) {
        for (int c = 1; c <= list.DataColumns(); ++c) {
            if (c > 1) gbk += ',';
            gbk += CsvField(list.ReadCell(r, c));
        }
        gbk += "\r\n";
    }
    return gbk;
}

std::string CsvFileBytes(std::string_view gbkRecords) {
    // Converted once for the whole file: the lists are GBK, and a conversion per cell of
    // 100,000 rows would cost more than the rest together.
    return "\xEF\xBB\xBF" + platform::gbkToUtf8(gbkRecords);
}

std::string ListAsCsv(const RecordList& list, std::span<const Text> names) {
    return CsvFileBytes(ListCsvRecords(list, names));
}

}  // namespace qelt
