#pragma once
// Whole lists as rows of texts, for tests that compare the lists a recovery gives, and for
// building one list from another (a RecordList is not copied: its cells refer to its bytes).

#include <vector>

#include "records/record_list.h"

namespace qelt::test {

// Every row's cells, the number included.
inline std::vector<std::vector<Text>> RowsOf(const RecordList& list) {
    std::vector<std::vector<Text>> rows;
    for (int row = 0; row < list.RowCount(); ++row)
        rows.push_back(list.RowCells(row));
    return rows;
}

// Makes `to` hold the rows of `from`.
inline void CopyRows(const RecordList& from, RecordList& to) {
    to.ClearRows();
    for (int row = 0; row < from.RowCount(); ++row)
        to.AppendRows({from.RowCells(row)});
}

}  // namespace qelt::test
