#include "records/record_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/record_file_scan.h"

namespace qelt {

namespace {

constexpr std::string_view kFieldSeparator = "----";
constexpr std::string_view kLineEnd = "\r\n";

// Fields 1..N of a line into the cells of one row (column 0 left for the number).
//
// A line with every separator the save writes has its columns before the free-text column
// taken from the left and those after it from the right, and the free-text column gets what
// stands between, surplus separators included. So a card key that holds, begins or ends with
// dashes (账号----密码, "ABCD-", "-----BEGIN-----") comes back whole, and the short cells
// around it keep their places. A shorter line fills its columns from the left.
//
// separators: where "----" begins in the line, ascending, overlapping runs included, as
// RecordLineScanner finds them byte by byte (a dash is never the second byte of a GBK
// character): a cell that ends in half a character (a memo cut short by the record page)
// must not swallow the separator after it. fields holds the row's columns 0..N, all empty,
// and gets 1..N as offsets from base; chosen is the caller's, kept from line to line so that
// it allocates once.
void splitLine(std::string_view line, const std::vector<const char*>& separators, int columns,
               int freeColumn, const char* base, CellRef* fields,
               std::vector<const char*>& chosen) {
    constexpr std::size_t kSeparatorSize = kFieldSeparator.size();
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const auto cell = [base](const char* from, const char* to) {
        return CellRef{static_cast<std::uint32_t>(from - base),
                       static_cast<std::uint32_t>(to - from)};
    };
    const std::size_t wanted = static_cast<std::size_t>(columns) - 1;
    // The line as the save writes it, separators only between the cells: each cell lies
    // between two of them, whichever way they are taken.
    if (separators.size() == wanted) {
        bool apart = true;
        for (std::size_t k = 1; k < wanted && apart; ++k)
            apart = separators[k] >= separators[k - 1] + kSeparatorSize;
        if (apart) {
            const char* from = begin;
            for (std::size_t k = 0; k < wanted; ++k) {
                fields[k + 1] = cell(from, separators[k]);
                from = separators[k] + kSeparatorSize;
            }
            fields[columns] = cell(from, end);
            return;
        }
    }
    // The separators from the left, each after the one before, as many as a line with every
    // column holds.
    chosen.clear();
    const char* next = begin;
    for (const char* at : separators) {
        if (chosen.size() == wanted) break;
        if (at < next) continue;
        chosen.push_back(at);
        next = at + kSeparatorSize;
    }
    const bool whole = chosen.size() == wanted;
    const std::size_t leftColumns =
        whole ? static_cast<std::size_t>(freeColumn) - 1 : chosen.size() + 1;
    const char* from = begin;
    for (std::size_t k = 1; k <= leftColumns; ++k) {
        const char* const to = k <= chosen.size() ? chosen[k - 1] : end;
        fields[k] = cell(from, to);
        from = to == end ? end : to + kSeparatorSize;
    }
    if (!whole) return;
    // From the right, each the last separator lying wholly between from and the cell taken
    // before it.
    const char* to = end;
    auto last = separators.end();
    for (int k = columns; k > freeColumn; --k) {
        while (last != separators.begin() && *(last - 1) + kSeparatorSize > to)
            --last;
        if (last == separators.begin() || *(last - 1) < from)
            break;  // not reached: the
                    // count above holds
        const char* const at = *--last;
        fields[k] = cell(at + kSeparatorSize, to);
        to = at;
    }
    fields[freeColumn] = cell(from, to);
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

// Whether a line feed stands in the cell. Cells are short: eight bytes at a time in a word
// (a byte of the word is zero where the cell has a line feed), as a search call for each
// cell costs more than the search itself.
bool hasLineFeed(std::string_view cell) {
    if (cell.size() >= 64) return std::memchr(cell.data(), '\n', cell.size()) != nullptr;
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const char* at = cell.data();
    std::size_t left = cell.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        word ^= kOnes * '\n';
        if ((word - kOnes) & ~word & kHighBits) return true;
    }
    for (; left > 0; ++at, --left) {
        if (*at == '\n') return true;
    }
    return false;
}

// One row's line, as the file holds it. A row without a line feed in its cells, nearly every
// one, is copied into room made for it at once.
void appendLine(Text& content, int columns, const RecordList::RowView& cells) {
    std::size_t size = kLineEnd.size();
    bool plain = true;
    for (int column = 1; column <= columns; ++column) {
        const std::string_view cell = cells[column];
        size += cell.size() + (column > 1 ? kFieldSeparator.size() : 0);
        plain = plain && !hasLineFeed(cell);
    }
    if (!plain) {
        for (int column = 1; column <= columns; ++column) {
            if (column > 1) content.append(kFieldSeparator);
            appendCell(content, cells[column]);
        }
        content.append(kLineEnd);
        return;
    }
    const std::size_t at = content.size();
    content.resize(at + size);
    char* out = content.data() + at;
    const auto put = [&out](std::string_view bytes) {
        if (bytes.empty()) return;  // an empty cell may have no bytes at all to point to
        std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    };
    for (int column = 1; column <= columns; ++column) {
        if (column > 1) put(kFieldSeparator);
        put(cells[column]);
    }
    put(kLineEnd);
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
const Text& UnservedRecordFileName() {
    return GBK("待处理.txt");
}

Text RecordFilePath(std::string_view dataFolder, std::string_view fileName) {
    Text path(dataFolder);
    path += '/';
    path.append(fileName);
    return path;
}

CellFault FaultOfCell(std::string_view cell, int column, int dataColumns) {
    if (cell.find('\0') != std::string_view::npos) return CellFault::ZeroByte;
    if (cell.find_first_of("\r\n") != std::string_view::npos) return CellFault::LineBreak;
    const int freeColumn = FreeTextColumn(dataColumns);
    if (column == freeColumn || cell.empty()) return CellFault::None;
    if (cell.find(kFieldSeparator) != std::string_view::npos) return CellFault::Separator;
    if (column < freeColumn && cell.back() == '-') return CellFault::Separator;
    if (column > freeColumn && cell.front() == '-') return CellFault::Separator;
    return CellFault::None;
}

int FreeTextColumn(int dataColumns) {
    switch (dataColumns) {
        case kMonitorListColumns:
            return MonitorColumn::Memo;
        case kUnservedListColumns:
            return UnservedColumn::Memo;
        case kProductListColumns:
        case kSoldListColumns:
            return 2;
        default:
            return dataColumns;
    }
}

namespace {

// The rows of content, cut out of it: the list keeps content and its cells refer to it.
// lineEnds: the CR LF pairs content holds, or fewer.
void appendRecordBytes(RecordList& list, Bytes content, std::size_t lineEnds) {
    const int columns = list.DataColumns();
    if (columns < 1 || content.empty()) return;
    if (content.size() >= CellStore::kAddressSpace) {
        throw std::length_error("a record file holds at most 4 GiB");
    }
    const std::size_t width = static_cast<std::size_t>(columns) + 1;
    const int freeColumn = FreeTextColumn(columns);

    // A CR LF ends each line the save wrote: room for every row at once, all cells empty.
    std::vector<CellRef> cells((lineEnds + 1) * width);
    std::size_t used = 0;
    std::vector<const char*> separators;
    std::vector<const char*> chosen;
    chosen.reserve(width);
    ForEachRecordLine(std::string_view(content.data(), content.size()), separators,
                      [&](std::string_view line, const std::vector<const char*>& found) {
                          // The save never writes an empty line; one typed into the file is
                          // no row.
                          if (line.empty()) return;
                          // Fewer line ends were counted than there are lines (bytes after a
                          // zero byte in text given as it is).
                          if (used == cells.size()) cells.resize(cells.size() * 2 + width);
                          splitLine(line, found, columns, freeColumn, content.data(),
                                    cells.data() + used, chosen);
                          used += width;
                      });
    cells.resize(used);
    // Room kept for empty lines would stay with the list for good.
    if (cells.capacity() / 2 > cells.size()) cells.shrink_to_fit();
    // The list numbers the rows.
    list.AppendRows(std::move(content), std::move(cells));
}

}  // namespace

bool LoadRecordFile(RecordList& list, std::string_view path) {
    try {
        platform::FileContent read = platform::readFileContent(path);
        if (read.state == platform::FileContent::State::Unreadable) return false;
        Bytes file = std::move(read.bytes);
        const ContentMeasure measure = MeasureContent(std::string_view(file.data(), file.size()));
        // A zero byte once stopped the read there, and the next save put the rows before it
        // in place of the whole file (1,000,004 keys became 17 rows).
        if (measure.textSize != file.size()) return false;
        appendRecordBytes(list, std::move(file), measure.lineEnds);
        return true;
    } catch (const std::bad_alloc&) {
        // A file past the memory there is (or past the list's 4 GiB) is told as one that
        // cannot be read, never the end of the program.
    } catch (const std::length_error&) {
    }
    return false;
}

void AppendRecordText(RecordList& list, std::string_view content) {
    appendRecordBytes(list, Bytes(content.begin(), content.end()),
                      MeasureContent(content).lineEnds);
}

namespace {

// The file's content for the list, handed to put a piece at a time: the lines pass through
// one buffer that stays in the cache, instead of 10 MB made whole in fresh memory first.
bool produceRecordFile(const RecordList& list, const platform::PieceSink& put) {
    constexpr std::size_t kPiece = 256 * 1024;
    Text piece;
    piece.reserve(kPiece);
    bool written = true;
    const int columns = list.DataColumns();
    list.ForEachRow([&](int, const RecordList::RowView& cells) {
        if (!written) return;
        appendLine(piece, columns, cells);
        if (piece.size() < kPiece) return;
        written = put(piece);
        piece.clear();
    });
    return written && (piece.empty() || put(piece));
}

}  // namespace

Text FormatRecordFile(const RecordList& list) {
    Text content;
    produceRecordFile(list, [&content](std::string_view piece) {
        content.append(piece);
        return true;
    });
    return content;
}

bool SaveRecordFile(const RecordList& list, std::string_view path) {
    // On a fresh install the data folder does not exist yet; without it every row the
    // seller entered would be lost at exit.
    const Text folder = platform::parentFolder(path);
    if (!folder.empty() && !platform::isFolder(folder) &&
        !platform::createFolders(folder, platform::FileAccess::OwnerOnly)) {
        return false;
    }
    // Card keys: the owner's alone, the temporary file too from its first byte.
    return platform::replaceFileWith(
        path, [&list](const platform::PieceSink& put) { return produceRecordFile(list, put); },
        platform::FileAccess::OwnerOnly);
}

}  // namespace qelt
