#pragma once
// The ordered row store behind each list view: the monitor list, the product list and the
// sold list. Column 0 holds the row number, columns 1..N the data. Rows keep the order in
// which they were added; every row carries an identity that survives the deletion of other
// rows, so a step that runs later (a delivery, after the mail has gone out) can find "its" row
// again, or learn that the seller deleted it meanwhile.
//
// The cells refer to bytes the list keeps (CellStore): a file load keeps the file's bytes and
// cuts the rows out of them, with no allocation per row or cell.
//
// Not thread-safe: a list belongs to the window's thread, and other threads hand their steps
// over to it.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "records/record_list_store.h"
#include "text/text.h"

namespace qelt {

using RowId = std::uint64_t;
inline constexpr RowId kNoRow = 0;

// What a view needs to hear to stay in step with the list; ranges are inclusive.
class RecordListObserver {
  public:
    virtual ~RecordListObserver() = default;
    virtual void rowsAboutToBeInserted(int first, int last) = 0;
    virtual void rowsInserted() = 0;
    virtual void rowsAboutToBeRemoved(int first, int last) = 0;
    virtual void rowsRemoved() = 0;
    virtual void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) = 0;
    virtual void aboutToReset() = 0;
    virtual void reset() = 0;
};

class RecordList {
  public:
    explicit RecordList(int dataColumns);
    // A copy's cells would point into the bytes of the list it came from.
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    RecordList(RecordList&&) = default;
    RecordList& operator=(RecordList&&) = default;

    int DataColumns() const { return dataColumns_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Adds a row with every cell empty after the last one and returns its index.
    int AddRow();
    // Adds many rows at once (a pasted batch); each is cut or padded to the list's columns.
    // Column 0 of each row is taken as given.
    void AppendRows(std::vector<std::vector<Text>> rows);
    // Adds rows cut out of block (a file load), which the list keeps as it is, with no copy
    // of their cells: cells holds DataColumns() + 1 a row, each the offset and the size of
    // its bytes in block (one that does not lie in block reads empty). Column 0 of each row
    // gets its position, whatever cells holds there.
    void AppendRows(Bytes block, std::vector<CellRef> cells);
    // Puts a row that was deleted back where it stood among the rows still there, with its
    // identity and the given cells; -1 when that identity is in the list or was never given,
    // and when the list was cleared since it was given: the clear took that row as well.
    int RestoreRow(RowId id, std::vector<Text> cells);
    // Every cell of a row; empty for a row that does not exist.
    std::vector<Text> RowCells(int row) const;
    // Empty for a row or column that does not exist. The view holds until the next change of
    // this list (any call below that is not const, AddRow and the AppendRows too): a cell
    // kept beyond that is copied into a Text first.
    std::string_view ReadCell(int row, int column) const {
        if (!validRow(row) || !validColumn(column)) return {};
        return store_.View(cellsOf(static_cast<std::size_t>(row))[column]);
    }
    // Does nothing for a row or column that does not exist. text may be a cell of this list.
    void WriteCell(int row, int column, std::string_view text);
    // The rows after it move up; numbers are not rewritten.
    void DeleteRow(int row);
    void ClearRows();
    // The first row at index start or after whose data column equals text byte for byte.
    int FindRow(int column, std::string_view text, int start = 0) const;
    // Writes each row's 1-based position into column 0.
    void Renumber();

    std::vector<int> SelectedRows() const;
    void SetSelected(int row, bool selected);
    void ClearSelection();
    // Deletes the selected rows (the result is that of deleting them bottom-most first),
    // then renumbers every row.
    void DeleteSelected();

    // kNoRow for a row that does not exist.
    RowId IdOf(int row) const;
    // -1 when that row has been deleted.
    int IndexOf(RowId id) const;

    // The bytes the cells' storage has taken from the heap, garbage included.
    std::size_t StorageBytes() const { return store_.Footprint(); }

    void SetObserver(RecordListObserver* observer) { observer_ = observer; }

    // The rows as they are now, for a write on another thread while this list goes on
    // changing: the cell references are copied (8 bytes a cell), their bytes are shared.
    RecordList Snapshot() const;
    // The same into a list that held an earlier snapshot: its room is used again, so that no
    // fresh memory is faulted in while the window's thread waits.
    void SnapshotInto(RecordList& snapshot) const;
    // Room for as many rows in an empty list, its memory touched at once: a list that
    // snapshots go into then takes no fresh memory when one is made.
    void MakeRoom(std::size_t rows);

  private:
    // A row is its identity, with its selection in the top bit.
    static constexpr std::uint64_t kSelected = std::uint64_t{1} << 63;

    bool validRow(int row) const { return row >= 0 && row < RowCount(); }
    bool validColumn(int column) const { return column >= 0 && column <= dataColumns_; }
    std::size_t width() const { return static_cast<std::size_t>(dataColumns_) + 1; }
    CellRef* cellsOf(std::size_t row) { return cells_.data() + row * width(); }
    const CellRef* cellsOf(std::size_t row) const { return cells_.data() + row * width(); }
    void releaseRows(std::size_t first, std::size_t end);
    // Writes the positions of the rows from first on into their column 0.
    void numberRows(std::size_t first);
    void compactIfWorth();
    void removeRuns(const std::vector<int>& ascendingRows);

    int dataColumns_;
    RowId nextId_ = 1;
    RowId clearedBelow_ = 1;  // the ids given before the last clear
    std::vector<std::uint64_t> rows_;
    std::vector<CellRef> cells_;  // width() a row, row after row
    CellStore store_;
    RecordListObserver* observer_ = nullptr;
};

}  // namespace qelt
