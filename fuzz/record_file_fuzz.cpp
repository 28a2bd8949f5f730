// libFuzzer target: arbitrary record files loaded into each of the three lists. The program
// saves its lists after every delivery and at exit, so what a load gives must come back
// unchanged from a save and a second load. The load finds line ends and separators 64 bytes
// at a time; its rows must be those of the plain way, a search for each of them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "records/record_file.h"
#include "records/record_file_scan.h"

namespace {

using namespace qelt;

constexpr std::string_view kSeparator = "----";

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

// Columns 1..N of one line: as many separators from the left as a whole line has, then, when
// all of them are there, the columns after the free-text one from the right.
std::vector<std::string_view> plainCells(std::string_view line, int columns) {
    const int freeColumn = FreeTextColumn(columns);
    std::vector<std::size_t> separators;
    for (std::size_t at = line.find(kSeparator);
         at != std::string_view::npos && separators.size() < static_cast<std::size_t>(columns) - 1;
         at = line.find(kSeparator, at + kSeparator.size())) {
        separators.push_back(at);
    }
    std::vector<std::string_view> cells(static_cast<std::size_t>(columns) + 1);
    const bool whole = separators.size() == static_cast<std::size_t>(columns) - 1;
    const std::size_t left =
        whole ? static_cast<std::size_t>(freeColumn) - 1 : separators.size() + 1;
    std::size_t from = 0;
    for (std::size_t k = 1; k <= left; ++k) {
        const std::size_t to = k <= separators.size() ? separators[k - 1] : line.size();
        cells[k] = line.substr(from, to - from);
        from = to == line.size() ? to : to + kSeparator.size();
    }
    if (!whole) return cells;
    std::size_t to = line.size();
    for (int k = columns; k > freeColumn; --k) {
        if (to < from + kSeparator.size()) break;
        const std::size_t at = line.rfind(kSeparator, to - kSeparator.size());
        if (at == std::string_view::npos || at < from) break;
        cells[static_cast<std::size_t>(k)] =
            line.substr(at + kSeparator.size(), to - at - kSeparator.size());
        to = at;
    }
    cells[static_cast<std::size_t>(freeColumn)] = line.substr(from, to - from);
    return cells;
}

// The rows of content the plain way: lines found one CR LF at a time, empty ones left out.
std::vector<std::vector<std::string_view>> plainRows(std::string_view content, int columns) {
    std::vector<std::vector<std::string_view>> rows;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        if (end == std::string_view::npos) end = content.size();
        if (end > start) rows.push_back(plainCells(content.substr(start, end - start), columns));
        start = end == content.size() ? end : end + 2;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What LoadRecordFile does with the file's bytes.
    const Bytes file(reinterpret_cast<const char*>(data),
                     reinterpret_cast<const char*>(data) + size);
    const Text content = bytesToText(file);

    for (std::size_t at = 0; at < size; at += 64) {
        char block[64] = {};
        std::memcpy(block, data + at, std::min<std::size_t>(64, size - at));
        const BlockMasks fast = MasksOfBlock(block);
        const BlockMasks plain = MasksOfBlockPlain(block);
        FUZZ_CHECK(fast.lineFeeds == plain.lineFeeds && fast.dashes == plain.dashes);
    }
    const ContentMeasure measure = MeasureContent({file.data(), file.size()});
    FUZZ_CHECK(measure.textSize == content.size());

    for (int columns : {kMonitorListColumns, kProductListColumns, kSoldListColumns}) {
        RecordList list(columns);
        AppendRecordText(list, content);
        const auto rows = plainRows(content, columns);
        FUZZ_CHECK(static_cast<std::size_t>(list.RowCount()) == rows.size());
        for (int row = 0; row < list.RowCount(); ++row) {
            FUZZ_CHECK(list.ReadCell(row, kRowNumberColumn) == toText(row + 1));
            for (int column = 1; column <= columns; ++column) {
                FUZZ_CHECK(list.ReadCell(row, column) ==
                           rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
            }
        }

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
