#include "shell/record_list.h"

#include <algorithm>

namespace qelt {

namespace {
const Text kEmpty;
// Beyond this many runs of deleted rows a view hears one reset instead.
constexpr std::size_t kMostRunsToTell = 32;
}  // namespace

RecordList::RecordList(int dataColumns) : dataColumns_(std::max(dataColumns, 0)) {}

int RecordList::AddRow() {
    const int index = RowCount();
    if (observer_) observer_->rowsAboutToBeInserted(index, index);
    rows_.push_back(Row{nextId_++, false, std::vector<Text>(dataColumns_ + 1)});
    if (observer_) observer_->rowsInserted();
    return index;
}

void RecordList::AppendRows(std::vector<std::vector<Text>> rows) {
    if (rows.empty()) return;
    const int first = RowCount();
    if (observer_)
        observer_->rowsAboutToBeInserted(first, first + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (auto& cells : rows) {
        cells.resize(dataColumns_ + 1);
        rows_.push_back(Row{nextId_++, false, std::move(cells)});
    }
    if (observer_) observer_->rowsInserted();
}

int RecordList::RestoreRow(RowId id, std::vector<Text> cells) {
    if (id == kNoRow || id >= nextId_ || IndexOf(id) >= 0) return -1;
    // Ids only grow down the list, so the row's old place is where its id sorts.
    auto at = std::lower_bound(rows_.begin(), rows_.end(), id,
                               [](const Row& row, RowId wanted) { return row.id < wanted; });
    const int index = static_cast<int>(at - rows_.begin());
    cells.resize(dataColumns_ + 1);
    if (observer_) observer_->rowsAboutToBeInserted(index, index);
    rows_.insert(at, Row{id, false, std::move(cells)});
    if (observer_) observer_->rowsInserted();
    return index;
}

std::vector<Text> RecordList::RowCells(int row) const {
    return validRow(row) ? rows_[row].cells : std::vector<Text>{};
}

const Text& RecordList::ReadCell(int row, int column) const {
    if (!validRow(row) || column < 0 || column > dataColumns_) return kEmpty;
    return rows_[row].cells[column];
}

void RecordList::WriteCell(int row, int column, std::string_view text) {
    if (!validRow(row) || column < 0 || column > dataColumns_) return;
    rows_[row].cells[column].assign(text);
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
    if (observer_) observer_->reset();
}

int RecordList::FindRow(int column, std::string_view text, int start) const {
    if (column < 0 || column > dataColumns_) return -1;
    for (int row = std::max(start, 0); row < RowCount(); ++row) {
        if (rows_[row].cells[column] == text) return row;
    }
    return -1;
}

void RecordList::Renumber() {
    for (int row = 0; row < RowCount(); ++row)
        rows_[row].cells[0] = toText(row + 1);
    if (observer_ && !rows_.empty()) observer_->cellsChanged(0, RowCount() - 1, 0, 0);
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
                continue;
            }
            rows_[kept++] = std::move(rows_[row]);
        }
        rows_.resize(kept);
        if (observer_) observer_->reset();
        return;
    }
    std::size_t end = ascendingRows.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && ascendingRows[begin - 1] == ascendingRows[begin] - 1)
            --begin;
        const int first = ascendingRows[begin];
        const int last = ascendingRows[end - 1];
        observer_->rowsAboutToBeRemoved(first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        observer_->rowsRemoved();
        end = begin;
    }
}

}  // namespace qelt
