#include "shell/record_file.h"

#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt {

namespace {

constexpr std::string_view kFieldSeparator = "----";
constexpr std::string_view kLineEnd = "\r\n";

// Fields 1..N of a line into the cells of one row (column 0 left for the number). Surplus
// fields go to the free-text column, so the columns after it still take the last fields.
// The separators are found byte by byte: a cell that ends in half a character (a memo cut
// short by the record page) must not swallow the separator after it.
std::vector<Text> rowFromLine(std::string_view line, int columns, int freeColumn,
                              std::vector<std::string_view>& fields) {
    splitAtDelimiterBytes(line, kFieldSeparator, fields);
    // The split leaves out an empty piece after the last separator: right for a line whose
    // last columns are empty, but a line with surplus fields must keep it, or the free-text
    // column would give its last piece to the empty cell after it.
    if (static_cast<int>(fields.size()) >= columns && line.ends_with(kFieldSeparator))
        fields.emplace_back();
    std::vector<Text> cells(static_cast<std::size_t>(columns) + 1);
    const int count = static_cast<int>(fields.size());
    if (count <= columns) {
        for (int k = 1; k <= count; ++k)
            cells[k] = fields[k - 1];
        return cells;
    }
    const int surplus = count - columns;
    for (int k = 1; k < freeColumn; ++k)
        cells[k] = fields[k - 1];
    Text& joined = cells[freeColumn];
    for (int f = freeColumn; f <= freeColumn + surplus; ++f) {
        if (f > freeColumn) joined.append(kFieldSeparator);
        joined.append(fields[f - 1]);
    }
    for (int k = freeColumn + 1; k <= columns; ++k)
        cells[k] = fields[k + surplus - 1];
    return cells;
}

}  // namespace

const Text& MonitorRecordFileName() {
    return GBK("发送记录.txt");
}
const Text& ProductRecordFileName() {
    return GBK("商品列表.txt");
}
const Text& SoldRecordFileName() {
    return GBK("已出售商品.txt");
}

Text RecordFilePath(std::string_view dataFolder, std::string_view fileName) {
    Text path(dataFolder);
    path += '/';
    path.append(fileName);
    return path;
}

int FreeTextColumn(int dataColumns) {
    switch (dataColumns) {
        case kMonitorListColumns:
            return 3;
        case kProductListColumns:
        case kSoldListColumns:
            return 2;
        default:
            return dataColumns;
    }
}

void LoadRecordFile(RecordList& list, std::string_view path) {
    AppendRecordText(list, bytesToText(readFile(path)));
}

void AppendRecordText(RecordList& list, std::string_view content) {
    const int columns = list.DataColumns();
    if (columns < 1) return;
    const int freeColumn = FreeTextColumn(columns);
    std::vector<std::vector<Text>> rows;
    int number = list.RowCount();
    std::vector<std::string_view> lines;
    splitAtDelimiterBytes(content, kLineEnd, lines);
    rows.reserve(lines.size());
    std::vector<std::string_view> fields;
    for (std::string_view line : lines) {
        // The save never writes an empty line; one typed into the file is no row.
        if (line.empty()) continue;
        rows.push_back(rowFromLine(line, columns, freeColumn, fields));
        rows.back()[0] = toText(++number);
    }
    list.AppendRows(std::move(rows));
}

Text FormatRecordFile(const RecordList& list) {
    Text content;
    for (int row = 0; row < list.RowCount(); ++row) {
        for (int column = 1; column <= list.DataColumns(); ++column) {
            if (column > 1) content.append(kFieldSeparator);
            content.append(list.ReadCell(row, column));
        }
        content.append(kLineEnd);
    }
    return content;
}

bool SaveRecordFile(const RecordList& list, std::string_view path) {
    // On a fresh install the data folder does not exist yet; without it every row the
    // seller entered would be lost at exit.
    const Text folder = platform::parentFolder(path);
    if (!folder.empty() && !platform::isFolder(folder) && !platform::createFolders(folder)) {
        return false;
    }
    return writeFile(path, FormatRecordFile(list));
}

}  // namespace qelt
