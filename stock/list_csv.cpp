#include "stock/list_csv.h"

#include "platform/base/codepage.h"
#include "stock/csv.h"

namespace qelt {

std::string ListAsCsv(const RecordList& list, std::span<const Text> names) {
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
    // Converted once at the end: the lists are GBK, and 100,000 rows of conversions one by one
    // would cost more than the rest together.
    return "\xEF\xBB\xBF" + platform::gbkToUtf8(gbk);
}

}  // namespace qelt
