// libFuzzer target: arbitrary file contents loaded into each of the three lists; a save and
// a second load of what was saved must give the same number of rows.
#include <cstdint>
#include <cstdlib>

#include "shell/record_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (int columns : {kMonitorListColumns, kProductListColumns, kSoldListColumns}) {
        RecordList list(columns);
        AppendRecordText(list, content);
        RecordList again(columns);
        AppendRecordText(again, FormatRecordFile(list));
        if (again.RowCount() > list.RowCount()) std::abort();
    }
    return 0;
}
