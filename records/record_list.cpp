#include "records/record_list.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace qelt {

namespace {
// Beyond this many runs of deleted rows a view hears one reset instead.
constexpr std::size_t kMostRunsToTell = 32;

// A row number that goes up by one, as its decimal digits: numbering 100,000 rows takes no
// division.
class DecimalCounter {
  public:
    explicit DecimalCounter(std::size_t value) {
        const auto written = std::to_chars(buffer_, buffer_ + kSize, value);
        first_ = kSize - static_cast<std::size_t>(written.ptr - buffer_);
        std::memmove(buffer_ + first_, buffer_, kSize - first_);
    }
    std::string_view Digits() const { return {buffer_ + first_, kSize - first_}; }
    // Copies the digits to at, which has room for them, and tells how many they are.
    std::uint32_t WriteTo(char* at) const {
        for (std::size_t k = first_; k < kSize; ++k)
            at[k - first_] = buffer_[k];
        return static_cast<std::uint32_t>(kSize - first_);
    }
    void Increment() {
        std::size_t at = kSize;
        while (at > first_ && buffer_[at - 1] == '9')
            buffer_[--at] = '0';
        if (at > first_) {
            ++buffer_[at - 1];
        } else {
            buffer_[--first_] = '1';
        }
    }
    // The digits of every number from first to last, both included.
    static std::size_t DigitsFromTo(std::size_t first, std::size_t last) {
        std::size_t digits = 0;
        std::size_t low = 1;  // the least number of `width` digits
        for (std::size_t width = 1; low <= last; ++width, low *= 10) {
            const std::size_t high = low > kMaxLow ? last : std::min(last, low * 10 - 1);
            if (high >= first) digits += width * (high - std::max(first, low) + 1);
            if (low > kMaxLow) break;
        }
        return digits;
    }

  private:
    static constexpr std::size_t kSize = 24;
    static constexpr std::size_t kMaxLow = static_cast<std::size_t>(-1) / 10;
    char buffer_[kSize];
    std::size_t first_;
};

}  // namespace

RecordList::RecordList(int dataColumns) : dataColumns_(std::max(dataColumns, 0)) {}

int RecordList::AddRow() {
    const int index = RowCount();
    if (observer_) observer_->rowsAboutToBeInserted(index, index);
    rows_.push_back(nextId_++);
    cells_.resize(cells_.size() + width());
    if (observer_) observer_->rowsInserted();
    return index;
}

void RecordList::AppendRows(std::vector<std::vector<Text>> rows) {
    if (rows.empty()) return;
    const int first = RowCount();
    if (observer_)
        observer_->rowsAboutToBeInserted(first, first + static_cast<int>(rows.size()) - 1);
    // One piece of the store for the whole batch.
    std::size_t bytes = 0;
    for (const auto& cells : rows) {
        for (std::size_t k = 0; k < cells.size() && k < width(); ++k)
            bytes += cells[k].size();
    }
    const CellStore::Room room = store_.Allocate(bytes);
    std::size_t at = 0;
    rows_.reserve(rows_.size() + rows.size());
    cells_.reserve(cells_.size() + rows.size() * width());
    for (const auto& cells : rows) {
        rows_.push_back(nextId_++);
        for (std::size_t k = 0; k < width(); ++k) {
            if (k >= cells.size() || cells[k].empty()) {
                cells_.emplace_back();
                continue;
            }
            std::memcpy(room.data + at, cells[k].data(), cells[k].size());
            cells_.push_back(CellRef{room.address + static_cast<std::uint32_t>(at),
                                     static_cast<std::uint32_t>(cells[k].size())});
            at += cells[k].size();
        }
    }
    if (observer_) observer_->rowsInserted();
}

void RecordList::AppendRows(Bytes block, std::vector<CellRef> cells) {
    const std::size_t count = (cells.size() + width() - 1) / width();
    if (count == 0) return;
    cells.resize(count * width());
    const std::size_t first = rows_.size();
    if (observer_)
        observer_->rowsAboutToBeInserted(static_cast<int>(first),
                                         static_cast<int>(first + count) - 1);
    const std::size_t size = block.size();
    const std::uint32_t base = store_.Keep(std::move(block));
    // One pass over the new cells, which far outgrow the processor's caches: the number of
    // each row, and each cell's place in the store.
    DecimalCounter number(first + 1);
    const CellStore::Room digits =
        store_.Allocate(DecimalCounter::DigitsFromTo(first + 1, first + count));
    std::uint32_t digitsAt = 0;
    std::size_t held = 0;
    CellRef* const end = cells.data() + cells.size();
    for (CellRef* row = cells.data(); row != end; row += width(), number.Increment()) {
        const std::uint32_t length = number.WriteTo(digits.data + digitsAt);
        row[0] = CellRef{digits.address + digitsAt, length};
        digitsAt += length;
        for (std::size_t k = 1; k < width(); ++k) {
            CellRef& cell = row[k];
            if (cell.size == 0 || cell.address > size || cell.size > size - cell.address) {
                cell = {};
                continue;
            }
            cell.address += base;
            held += cell.size;
        }
    }
    store_.Hold(held);
    if (cells_.empty()) {
        cells_ = std::move(cells);
    } else {
        cells_.insert(cells_.end(), cells.begin(), cells.end());
    }
    rows_.resize(first + count);
    for (std::size_t row = first; row < rows_.size(); ++row)
        rows_[row] = nextId_++;
    // A block of mostly separators or empty lines is not kept for the little it holds.
    compactIfWorth();
    if (observer_) observer_->rowsInserted();
}

int RecordList::RestoreRow(RowId id, std::vector<Text> cells) {
    if (id < clearedBelow_ || id >= nextId_ || IndexOf(id) >= 0) return -1;
    // Ids only grow down the list, so the row's old place is where its id sorts.
    auto at = std::lower_bound(rows_.begin(), rows_.end(), id, [](std::uint64_t row, RowId wanted) {
        return (row & ~kSelected) < wanted;
    });
    const std::size_t index = static_cast<std::size_t>(at - rows_.begin());
    cells.resize(width());
    std::vector<CellRef> kept(width());
    for (std::size_t k = 0; k < width(); ++k)
        kept[k] = store_.Copy(cells[k]);
    if (observer_)
        observer_->rowsAboutToBeInserted(static_cast<int>(index), static_cast<int>(index));
    rows_.insert(at, id);
    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(index * width()), kept.begin(),
                  kept.end());
    if (observer_) observer_->rowsInserted();
    return static_cast<int>(index);
}

std::vector<Text> RecordList::RowCells(int row) const {
    if (!validRow(row)) return {};
    std::vector<Text> cells;
    cells.reserve(width());
    for (const CellRef* cell = cellsOf(static_cast<std::size_t>(row));
         cell != cellsOf(static_cast<std::size_t>(row) + 1); ++cell) {
        cells.emplace_back(store_.View(*cell));
    }
    return cells;
}

void RecordList::WriteCell(int row, int column, std::string_view text) {
    if (!validRow(row) || !validColumn(column)) return;
    CellRef& cell = cellsOf(static_cast<std::size_t>(row))[column];
    if (store_.View(cell) != text) {
        // Copied before the old bytes are let go: text may be this very cell or another one.
        const CellRef copy = store_.Copy(text);
        store_.Release(cell);
        cell = copy;
        compactIfWorth();
    }
    if (observer_) observer_->cellsChanged(row, row, column, column);
}

void RecordList::DeleteRow(int row) {
    if (!validRow(row)) return;
    removeRuns({row});
}

void RecordList::ClearRows() {
    // Also when empty: a row taken out meanwhile (a key being mailed) is cleared as well.
    clearedBelow_ = nextId_;
    if (rows_.empty()) return;
    if (observer_) observer_->aboutToReset();
    rows_.clear();
    cells_.clear();
    store_.Clear();
    if (observer_) observer_->reset();
}

int RecordList::FindRow(int column, std::string_view text, int start) const {
    if (!validColumn(column)) return -1;
    for (int row = std::max(start, 0); row < RowCount(); ++row) {
        const CellRef cell = cellsOf(static_cast<std::size_t>(row))[column];
        if (cell.size == text.size() && store_.View(cell) == text) return row;
    }
    return -1;
}

void RecordList::Renumber() {
    // The rows above the first deleted one keep their numbers; only those below are written.
    std::size_t first = 0;
    for (DecimalCounter number(1);
         first < rows_.size() && store_.View(cellsOf(first)[0]) == number.Digits();
         number.Increment()) {
        ++first;
    }
    numberRows(first);
    if (observer_ && !rows_.empty()) observer_->cellsChanged(0, RowCount() - 1, 0, 0);
}

void RecordList::numberRows(std::size_t first) {
    if (first >= rows_.size()) return;
    // All the numbers in one piece of the store, counted up digit by digit.
    DecimalCounter number(first + 1);
    const CellStore::Room digits =
        store_.Allocate(DecimalCounter::DigitsFromTo(first + 1, rows_.size()));
    std::uint32_t at = 0;
    for (std::size_t row = first; row < rows_.size(); ++row, number.Increment()) {
        CellRef& cell = cellsOf(row)[0];
        store_.Release(cell);
        const std::uint32_t length = number.WriteTo(digits.data + at);
        cell = CellRef{digits.address + at, length};
        at += length;
    }
    compactIfWorth();
}

std::vector<int> RecordList::SelectedRows() const {
    std::vector<int> selected;
    for (int row = 0; row < RowCount(); ++row) {
        if (rows_[row] & kSelected) selected.push_back(row);
    }
    return selected;
}

void RecordList::SetSelected(int row, bool selected) {
    if (!validRow(row)) return;
    rows_[row] = selected ? rows_[row] | kSelected : rows_[row] & ~kSelected;
}

void RecordList::ClearSelection() {
    for (auto& row : rows_)
        row &= ~kSelected;
}

void RecordList::DeleteSelected() {
    removeRuns(SelectedRows());
    Renumber();
}

RecordList RecordList::Snapshot() const {
    RecordList copy(dataColumns_);
    SnapshotInto(copy);
    return copy;
}

namespace {

// Room for a quarter more: the list grows by a row or two between snapshots, and room made
// anew is memory the system has to fault in while the window waits.
template <typename Vector>
void copyWithRoom(const Vector& from, Vector& to) {
    if (to.capacity() < from.size()) {
        to.clear();
        to.reserve(from.size() + from.size() / 4);
    }
    to.assign(from.begin(), from.end());
}

}  // namespace

void RecordList::SnapshotInto(RecordList& snapshot) const {
    snapshot.dataColumns_ = dataColumns_;
    snapshot.nextId_ = nextId_;
    snapshot.clearedBelow_ = clearedBelow_;
    copyWithRoom(rows_, snapshot.rows_);
    copyWithRoom(cells_, snapshot.cells_);
    snapshot.store_ = store_.Share();
    snapshot.observer_ = nullptr;
}

void RecordList::MakeRoom(std::size_t rows) {
    if (!rows_.empty()) return;
    // assign writes every element: the pages are the system's before clear keeps the room.
    rows_.assign(rows, 0);
    rows_.clear();
    cells_.assign(rows * width(), CellRef{});
    cells_.clear();
}

RowId RecordList::IdOf(int row) const {
    return validRow(row) ? rows_[row] & ~kSelected : kNoRow;
}

int RecordList::IndexOf(RowId id) const {
    if (id == kNoRow) return -1;
    // Ids only grow, so the rows are sorted by id.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), id, [](std::uint64_t row, RowId wanted) {
        return (row & ~kSelected) < wanted;
    });
    if (it == rows_.end() || (*it & ~kSelected) != id) return -1;
    return static_cast<int>(it - rows_.begin());
}

void RecordList::releaseRows(std::size_t first, std::size_t end) {
    for (const CellRef* cell = cellsOf(first); cell != cellsOf(end); ++cell)
        store_.Release(*cell);
}

void RecordList::compactIfWorth() {
    if (store_.WorthCompacting()) store_.Compact(cells_);
}

// Removes the rows in contiguous runs, the bottom-most run first, so each notification
// names indexes that are still valid when it is sent.
void RecordList::removeRuns(const std::vector<int>& ascendingRows) {
    if (ascendingRows.empty()) return;
    std::size_t runs = 1;
    for (std::size_t i = 1; i < ascendingRows.size(); ++i)
        runs += ascendingRows[i] != ascendingRows[i - 1] + 1;
    // Many scattered runs are one pass and one reset for a view: a notification a run would
    // make the view redo its bookkeeping once for every run.
    if (runs > kMostRunsToTell || !observer_) {
        if (observer_) observer_->aboutToReset();
        std::size_t kept = ascendingRows.front();
        std::size_t next = 0;
        for (std::size_t row = kept; row < rows_.size(); ++row) {
            if (next < ascendingRows.size() &&
                static_cast<std::size_t>(ascendingRows[next]) == row) {
                ++next;
                releaseRows(row, row + 1);
                continue;
            }
            rows_[kept] = rows_[row];
            std::copy(cellsOf(row), cellsOf(row + 1), cellsOf(kept));
            ++kept;
        }
        rows_.resize(kept);
        cells_.resize(kept * width());
        compactIfWorth();
        if (observer_) observer_->reset();
        return;
    }
    std::size_t end = ascendingRows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && ascendingRows[begin - 1] == ascendingRows[begin] - 1)
            --begin;
        const std::size_t first = static_cast<std::size_t>(ascendingRows[begin]);
        const std::size_t last = static_cast<std::size_t>(ascendingRows[end - 1]);
        observer_->rowsAboutToBeRemoved(static_cast<int>(first), static_cast<int>(last));
        releaseRows(first, last + 1);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                    rows_.begin() + static_cast<std::ptrdiff_t>(last + 1));
        cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(first * width()),
                     cells_.begin() + static_cast<std::ptrdiff_t>((last + 1) * width()));
        compactIfWorth();
        observer_->rowsRemoved();
        end = begin;
    }
}

}  // namespace qelt
