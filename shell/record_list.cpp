#include "shell/record_list.h"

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
    // The digits copied to at, which has room for them.
    std::string_view WriteTo(char* at) const {
        for (std::size_t k = first_; k < kSize; ++k)
            at[k - first_] = buffer_[k];
        return {at, kSize - first_};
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

bool liesIn(std::string_view cell, std::string_view block) {
    // As addresses: a view into other memory compares too.
    const auto offset = reinterpret_cast<std::uintptr_t>(cell.data()) -
                        reinterpret_cast<std::uintptr_t>(block.data());
    return offset <= block.size() && cell.size() <= block.size() - offset;
}
}  // namespace

RecordList::RecordList(int dataColumns) : dataColumns_(std::max(dataColumns, 0)) {}

int RecordList::AddRow() {
    const int index = RowCount();
    if (observer_) observer_->rowsAboutToBeInserted(index, index);
    rows_.push_back(Row{nextId_++, false});
    cells_.resize(cells_.size() + width());
    if (observer_) observer_->rowsInserted();
    return index;
}

void RecordList::AppendRows(std::vector<std::vector<Text>> rows) {
    if (rows.empty()) return;
    const int first = RowCount();
    if (observer_)
        observer_->rowsAboutToBeInserted(first, first + static_cast<int>(rows.size()) - 1);
    // One allocation for the whole batch.
    std::size_t bytes = 0;
    for (const auto& cells : rows) {
        for (std::size_t k = 0; k < cells.size() && k < width(); ++k)
            bytes += cells[k].size();
    }
    char* at = store_.Allocate(bytes);
    rows_.reserve(rows_.size() + rows.size());
    cells_.reserve(cells_.size() + rows.size() * width());
    for (const auto& cells : rows) {
        rows_.push_back(Row{nextId_++, false});
        for (std::size_t k = 0; k < width(); ++k) {
            if (k >= cells.size() || cells[k].empty()) {
                cells_.emplace_back();
                continue;
            }
            std::copy(cells[k].begin(), cells[k].end(), at);
            cells_.emplace_back(at, cells[k].size());
            at += cells[k].size();
        }
    }
    if (observer_) observer_->rowsInserted();
}

void RecordList::AppendRows(Bytes block, std::vector<std::string_view> cells) {
    const std::size_t count = (cells.size() + width() - 1) / width();
    if (count == 0) return;
    cells.resize(count * width());
    const std::size_t first = rows_.size();
    if (observer_)
        observer_->rowsAboutToBeInserted(static_cast<int>(first),
                                         static_cast<int>(first + count) - 1);
    const std::string_view kept = store_.Keep(std::move(block));
    // One pass over the new cells, which far outgrow the processor's caches: the number of
    // each row, and a copy of each cell that is not in the block.
    DecimalCounter number(first + 1);
    char* digits = store_.Allocate(DecimalCounter::DigitsFromTo(first + 1, first + count));
    std::size_t held = 0;
    std::string_view* const end = cells.data() + cells.size();
    for (std::string_view* row = cells.data(); row != end; row += width(), number.Increment()) {
        row[0] = number.WriteTo(digits);
        digits += row[0].size();
        for (std::size_t k = 1; k < width(); ++k) {
            if (row[k].empty()) {
                row[k] = {};
            } else if (liesIn(row[k], kept)) {
                held += row[k].size();
            } else {
                row[k] = store_.Copy(row[k]);
            }
        }
    }
    store_.Hold(held);
    if (cells_.empty()) {
        cells_ = std::move(cells);
    } else {
        cells_.insert(cells_.end(), cells.begin(), cells.end());
    }
    rows_.reserve(first + count);
    for (std::size_t i = 0; i < count; ++i)
        rows_.push_back(Row{nextId_++, false});
    if (observer_) observer_->rowsInserted();
}

int RecordList::RestoreRow(RowId id, std::vector<Text> cells) {
    if (id == kNoRow || id >= nextId_ || IndexOf(id) >= 0) return -1;
    // Ids only grow down the list, so the row's old place is where its id sorts.
    auto at = std::lower_bound(rows_.begin(), rows_.end(), id,
                               [](const Row& row, RowId wanted) { return row.id < wanted; });
    const std::size_t index = static_cast<std::size_t>(at - rows_.begin());
    cells.resize(width());
    std::vector<std::string_view> kept(width());
    for (std::size_t k = 0; k < width(); ++k)
        kept[k] = store_.Copy(cells[k]);
    if (observer_)
        observer_->rowsAboutToBeInserted(static_cast<int>(index), static_cast<int>(index));
    rows_.insert(at, Row{id, false});
    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(index * width()), kept.begin(),
                  kept.end());
    if (observer_) observer_->rowsInserted();
    return static_cast<int>(index);
}

std::vector<Text> RecordList::RowCells(int row) const {
    if (!validRow(row)) return {};
    const std::string_view* cells = cellsOf(static_cast<std::size_t>(row));
    return std::vector<Text>(cells, cells + width());
}

std::string_view RecordList::ReadCell(int row, int column) const {
    if (!validRow(row) || !validColumn(column)) return {};
    return cellsOf(static_cast<std::size_t>(row))[column];
}

void RecordList::WriteCell(int row, int column, std::string_view text) {
    if (!validRow(row) || !validColumn(column)) return;
    std::string_view& cell = cellsOf(static_cast<std::size_t>(row))[column];
    if (cell != text) {
        // Copied before the old bytes are let go: text may be this very cell or another one.
        const std::string_view copy = store_.Copy(text);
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
        if (cellsOf(static_cast<std::size_t>(row))[column] == text) return row;
    }
    return -1;
}

void RecordList::Renumber() {
    // The rows above the first deleted one keep their numbers; only those below are written.
    std::size_t first = 0;
    for (DecimalCounter number(1); first < rows_.size() && cellsOf(first)[0] == number.Digits();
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
    char* at = store_.Allocate(DecimalCounter::DigitsFromTo(first + 1, rows_.size()));
    for (std::size_t row = first; row < rows_.size(); ++row, number.Increment()) {
        std::string_view& cell = cellsOf(row)[0];
        store_.Release(cell);
        cell = number.WriteTo(at);
        at += cell.size();
    }
    compactIfWorth();
}

std::vector<int> RecordList::SelectedRows() const {
    std::vector<int> selected;
    for (int row = 0; row < RowCount(); ++row) {
        if (rows_[row].selected) selected.push_back(row);
    }
    return selected;
}

void RecordList::SetSelected(int row, bool selected) {
    if (validRow(row)) rows_[row].selected = selected;
}

void RecordList::ClearSelection() {
    for (auto& row : rows_)
        row.selected = false;
}

void RecordList::DeleteSelected() {
    removeRuns(SelectedRows());
    Renumber();
}

RowId RecordList::IdOf(int row) const {
    return validRow(row) ? rows_[row].id : kNoRow;
}

int RecordList::IndexOf(RowId id) const {
    if (id == kNoRow) return -1;
    // Ids only grow, so the rows are sorted by id.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                               [](const Row& row, RowId wanted) { return row.id < wanted; });
    if (it == rows_.end() || it->id != id) return -1;
    return static_cast<int>(it - rows_.begin());
}

void RecordList::releaseRows(std::size_t first, std::size_t end) {
    for (const std::string_view* cell = cellsOf(first); cell != cellsOf(end); ++cell)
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
