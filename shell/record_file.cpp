#include "shell/record_file.h"

#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt {

namespace {

constexpr std::string_view kFieldSeparator = "----";
constexpr std::string_view kLineEnd = "\r\n";

// Fields 1..N of a line into the cells of one row (column 0 left for the number). The
// separators are found byte by byte: a cell that ends in half a character (a memo cut short by
// the record page) must not swallow the separator after it.
//
// A line with every separator the save writes has its columns before the free-text column
// taken from the left and those after it from the right, and the free-text column gets what
// stands between, surplus separators included. So a card key that holds, begins or ends with
// dashes (账号----密码, "ABCD-", "-----BEGIN-----") comes back whole, and the short cells
// around it keep their places. A shorter line fills its columns from the left.
std::vector<Text> rowFromLine(std::string_view line, int columns, int freeColumn) {
    constexpr std::size_t kSeparatorSize = kFieldSeparator.size();
    int separators = 0;
    for (std::size_t at = line.find(kFieldSeparator); at != std::string_view::npos;
         at = line.find(kFieldSeparator, at + kSeparatorSize)) {
        ++separators;
    }
    const bool whole = separators >= columns - 1;
    const int leftColumns = whole ? freeColumn - 1 : columns;
    std::vector<Text> cells(static_cast<std::size_t>(columns) + 1);
    std::string_view rest = line;
    for (int k = 1; k <= leftColumns && !rest.empty(); ++k) {
        const std::size_t at = rest.find(kFieldSeparator);
        cells[k] = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + kSeparatorSize);
    }
    if (!whole) return cells;
    for (int k = columns; k > freeColumn; --k) {
        const std::size_t at = rest.rfind(kFieldSeparator);
        if (at == std::string_view::npos) break;  // not reached: the count above holds
        cells[k] = rest.substr(at + kSeparatorSize);
        rest = rest.substr(0, at);
    }
    cells[freeColumn] = rest;
    return cells;
}

// A CR LF ends a line of the file, so inside a cell a line feed is written without the CRs
// before it: the row stays one line and comes back one row, its line breaks as LF. Every
// other byte is written as it is.
void appendCell(Text& content, std::string_view cell) {
    std::size_t from = 0;
    for (std::size_t lf = cell.find('\n'); lf != std::string_view::npos;
         lf = cell.find('\n', lf + 1)) {
        std::size_t end = lf;
        while (end > from && cell[end - 1] == '\r')
            --end;
        content.append(cell.substr(from, end - from));
        content += '\n';
        from = lf + 1;
    }
    content.append(cell.substr(from));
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
    for (std::string_view line : lines) {
        // The save never writes an empty line; one typed into the file is no row.
        if (line.empty()) continue;
        rows.push_back(rowFromLine(line, columns, freeColumn));
        rows.back()[0] = toText(++number);
    }
    list.AppendRows(std::move(rows));
}

Text FormatRecordFile(const RecordList& list) {
    Text content;
    for (int row = 0; row < list.RowCount(); ++row) {
        for (int column = 1; column <= list.DataColumns(); ++column) {
            if (column > 1) content.append(kFieldSeparator);
            appendCell(content, list.ReadCell(row, column));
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
