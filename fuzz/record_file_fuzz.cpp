// libFuzzer target: arbitrary record files loaded into each of the three lists. The program
// saves its lists after every delivery and at exit, so what a load gives must come back
// unchanged from a save and a second load.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "shell/record_file.h"

namespace {

using namespace qelt;

// "key-" followed by the field separator reads as "key" and a next field starting with "-":
// the format has no escape, so a cell ending in "-" is one it cannot hold, like a cell
// holding "----" outside the free-text column.
bool formatCanHold(const RecordList& list) {
    for (int row = 0; row < list.RowCount(); ++row) {
        for (int column = 1; column <= list.DataColumns(); ++column) {
            const Text& cell = list.ReadCell(row, column);
            if (!cell.empty() && cell.back() == '-') return false;
            if (cell.find("-----") != Text::npos) return false;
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
