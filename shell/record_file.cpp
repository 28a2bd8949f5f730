#include "shell/record_file.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt {

namespace {

constexpr std::string_view kFieldSeparator = "----";
constexpr std::string_view kLineEnd = "\r\n";

// The first "----" that begins at or after from and ends by end; end when there is none. The
// search goes byte by byte (a dash is never the second byte of a GBK character): a cell that
// ends in half a character (a memo cut short by the record page) must not swallow the
// separator after it.
const char* findSeparator(const char* from, const char* end) {
    constexpr std::ptrdiff_t kSize = static_cast<std::ptrdiff_t>(kFieldSeparator.size());
    while (end - from >= kSize) {
        const void* hit = std::memchr(from, '-', static_cast<std::size_t>(end - from - kSize + 1));
        if (hit == nullptr) break;
        const char* const dash = static_cast<const char*>(hit);
        const char* run = dash + 1;
        while (run < dash + kSize && *run == '-')
            ++run;
        if (run == dash + kSize) return dash;
        from = run + 1;  // *run is not a dash, so no separator begins before run + 1
    }
    return end;
}

// The last "----" lying wholly between begin and end; nullptr when there is none.
const char* findLastSeparator(const char* begin, const char* end) {
    constexpr std::ptrdiff_t kSize = static_cast<std::ptrdiff_t>(kFieldSeparator.size());
    if (end - begin < kSize) return nullptr;
    for (const char* at = end - kSize;;) {
        std::ptrdiff_t dashes = 0;
        while (dashes < kSize && at[dashes] == '-')
            ++dashes;
        if (dashes == kSize) return at;
        // No separator holds the byte at[dashes]: the next one to try ends before it.
        if (at + dashes - begin < kSize) return nullptr;
        at += dashes - kSize;
    }
}

// Fields 1..N of a line into the cells of one row (column 0 left for the number).
//
// A line with every separator the save writes has its columns before the free-text column
// taken from the left and those after it from the right, and the free-text column gets what
// stands between, surplus separators included. So a card key that holds, begins or ends with
// dashes (账号----密码, "ABCD-", "-----BEGIN-----") comes back whole, and the short cells
// around it keep their places. A shorter line fills its columns from the left.
//
// fields (1..N, 0 unused) and separators are the caller's, kept from line to line so that
// they allocate once.
void splitLine(std::string_view line, int columns, int freeColumn,
               std::vector<std::string_view>& fields, std::vector<const char*>& separators) {
    constexpr std::size_t kSeparatorSize = kFieldSeparator.size();
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    // The separators from the left, as many as a line with every column holds.
    const std::size_t wanted = static_cast<std::size_t>(columns) - 1;
    separators.clear();
    fields.assign(static_cast<std::size_t>(columns) + 1, std::string_view{});
    for (const char* at = findSeparator(begin, end); at != end && separators.size() < wanted;
         at = findSeparator(at + kSeparatorSize, end)) {
        separators.push_back(at);
    }
    const bool whole = separators.size() == wanted;
    const std::size_t leftColumns =
        whole ? static_cast<std::size_t>(freeColumn) - 1 : separators.size() + 1;
    const char* from = begin;
    for (std::size_t k = 1; k <= leftColumns; ++k) {
        const char* const to = k <= separators.size() ? separators[k - 1] : end;
        fields[k] = std::string_view(from, static_cast<std::size_t>(to - from));
        from = to == end ? end : to + kSeparatorSize;
    }
    if (!whole) return;
    const char* to = end;
    for (int k = columns; k > freeColumn; --k) {
        const char* const at = findLastSeparator(from, to);
        if (at == nullptr) break;  // not reached: the count above holds
        fields[k] = std::string_view(at + kSeparatorSize,
                                     static_cast<std::size_t>(to - at) - kSeparatorSize);
        to = at;
    }
    fields[freeColumn] = std::string_view(from, static_cast<std::size_t>(to - from));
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
    // Read in place rather than through bytesToText: the rows are cut straight out of the
    // file's bytes, which end, as that text would, at the first zero byte.
    const Bytes file = readFile(path);
    if (file.empty()) return;
    const void* zero = std::memchr(file.data(), '\0', file.size());
    const std::size_t size =
        zero == nullptr ? file.size()
                        : static_cast<std::size_t>(static_cast<const char*>(zero) - file.data());
    AppendRecordText(list, std::string_view(file.data(), size));
}

void AppendRecordText(RecordList& list, std::string_view content) {
    const int columns = list.DataColumns();
    if (columns < 1 || content.empty()) return;
    const int freeColumn = FreeTextColumn(columns);
    const char* const end = content.data() + content.size();

    // One line feed for each line the save wrote: enough room for every row at once.
    std::size_t lineFeeds = 0;
    for (const char* at = content.data();;) {
        const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (lf == nullptr) break;
        ++lineFeeds;
        at = static_cast<const char*>(lf) + 1;
    }
    std::vector<std::vector<Text>> rows;
    rows.reserve(lineFeeds + 1);

    std::vector<std::string_view> fields;
    std::vector<const char*> separators;
    separators.reserve(static_cast<std::size_t>(columns));
    int number = list.RowCount();
    const char* lineStart = content.data();
    while (lineStart != end) {
        // A line ends at the first CR LF; a line feed alone stays in the cell.
        const char* lineEnd = end;
        const char* next = end;
        for (const char* at = lineStart; at != end;) {
            const void* hit = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
            if (hit == nullptr) break;
            const char* const lf = static_cast<const char*>(hit);
            if (lf != lineStart && lf[-1] == '\r') {
                lineEnd = lf - 1;
                next = lf + 1;
                break;
            }
            at = lf + 1;
        }
        // The save never writes an empty line; one typed into the file is no row.
        if (lineEnd != lineStart) {
            splitLine(std::string_view(lineStart, static_cast<std::size_t>(lineEnd - lineStart)),
                      columns, freeColumn, fields, separators);
            char digits[16];
            const auto written = std::to_chars(digits, digits + sizeof digits, ++number);
            // Each cell made once from its bytes, in its final place.
            std::vector<Text>& cells = rows.emplace_back();
            cells.reserve(fields.size());
            cells.emplace_back(digits, written.ptr);
            for (std::size_t k = 1; k < fields.size(); ++k)
                cells.emplace_back(fields[k]);
        }
        lineStart = next;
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
