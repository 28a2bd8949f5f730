// libFuzzer target: arbitrary record files loaded into each of the three lists. The program
// saves its lists after every delivery and at exit, so what a load gives must come back
// unchanged from a save and a second load.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "shell/record_file.h"

namespace {

using namespace qelt;

// The format has no escape. A line is read from both ends towards the free-text column, so a
// cell before that column must not end in "-" and a cell after it must not begin with one:
// the dash would join the separator beside it ("key-" and "----" read as "key" and "-...").
bool formatCanHold(const RecordList& list) {
    const int freeColumn = FreeTextColumn(list.DataColumns());
    for (int row = 0; row < list.RowCount(); ++row) {
        for (int column = 1; column <= list.DataColumns(); ++column) {
            const std::string_view cell = list.ReadCell(row, column);
            if (cell.empty()) continue;
            if (column < freeColumn && cell.back() == '-') return false;
            if (column > freeColumn && cell.front() == '-') return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What LoadRecordFile does with the file's bytes.
    const Bytes file(reinterpret_cast<const char*>(data),
                     reinterpret_cast<const char*>(data) + size);
    const Text content = bytesToText(file);
    for (int columns : {kMonitorListColumns, kProductListColumns, kSoldListColumns}) {
        RecordList list(columns);
        AppendRecordText(list, content);
        for (int row = 0; row < list.RowCount(); ++row)
            FUZZ_CHECK(list.ReadCell(row, 0) == toText(row + 1));

        RecordList again(columns);
        AppendRecordText(again, FormatRecordFile(list));
        FUZZ_CHECK(again.RowCount() == list.RowCount());
        if (!formatCanHold(list)) continue;
        for (int row = 0; row < list.RowCount(); ++row) {
            for (int column = 1; column <= columns; ++column)
                FUZZ_CHECK(again.ReadCell(row, column) == list.ReadCell(row, column));
        }
    }
    return 0;
}
