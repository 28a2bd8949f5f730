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
#include <memory>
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

class ColumnIndex;

class RecordList {
  public:
    explicit RecordList(int dataColumns);
    ~RecordList();
    // A copy's cells would point into the bytes of the list it came from.
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    RecordList(RecordList&&) noexcept;
    RecordList& operator=(RecordList&&) noexcept;

    int DataColumns() const { return dataColumns_; }
    int RowCount() const { return static_cast<int>(rowCount_); }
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
    // In a long list the column's cells are indexed at the first search, and the index kept
    // up with every change after: a delivery searches lists of a million rows.
    int FindRow(int column, std::string_view text, int start = 0) const;
    // The rows whose column equals text byte for byte.
    int CountRows(int column, std::string_view text) const;
    // Indexes the column at once (see FindRow), so that the first search costs no more than
    // the next ones.
    void IndexColumn(int column) const;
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
    // changing. Nothing is copied: the rows are kept in pieces of a few thousand that the two
    // lists share, and a piece is copied only when one of them changes it, so a snapshot of
    // a million rows costs the window's thread a few hundred pointers.
    RecordList Snapshot() const;
    // The same into another list, whatever it held.
    void SnapshotInto(RecordList& snapshot) const;

    // The cells of one row, for a walk over many (ForEachRow); column 0 to DataColumns().
    class RowView {
      public:
        std::string_view operator[](int column) const { return store_->View(cells_[column]); }

      private:
        friend class RecordList;
        RowView(const CellStore* store, const CellRef* cells) : store_(store), cells_(cells) {}
        const CellStore* store_;
        const CellRef* cells_;
    };
    // Calls visit(row, cells) for every row in order: a walk over every row without a search
    // for each, as ReadCell makes. The views hold as ReadCell's do.
    template <class Visit>
    void ForEachRow(Visit&& visit) const {
        int row = 0;
        for (const std::shared_ptr<Piece>& piece : pieces_) {
            const CellRef* cells = piece->cells.data();
            for (std::size_t k = 0; k < piece->rows.size(); ++k, ++row, cells += width())
                visit(row, RowView(&store_, cells));
        }
    }

    // A run of rows held together; shared with snapshots until one side changes it.
    struct Piece {
        std::vector<std::uint64_t> rows;
        std::vector<CellRef> cells;  // the list's width a row, row after row
    };

  private:
    // A row is its identity, with its selection in the top bit.
    static constexpr std::uint64_t kSelected = std::uint64_t{1} << 63;

    bool validRow(int row) const { return row >= 0 && row < RowCount(); }
    bool validColumn(int column) const { return column >= 0 && column <= dataColumns_; }
    std::size_t width() const { return static_cast<std::size_t>(dataColumns_) + 1; }
    // The piece that holds the row, and the row's place in it.
    std::size_t pieceOf(std::size_t row) const;
    const CellRef* cellsOf(std::size_t row) const;
    // The piece, copied first when a snapshot shares it.
    Piece& own(std::size_t piece);
    CellRef* writableCellsOf(std::size_t row);
    std::uint64_t rowBits(std::size_t row) const;
    // A row after the last one.
    void pushRow(std::uint64_t id, const CellRef* cells);
    void releaseRows(std::size_t first, std::size_t end);
    // Writes the positions of the rows from first on into their column 0.
    void numberRows(std::size_t first);
    void compactIfWorth();
    void removeRuns(const std::vector<int>& ascendingRows);
    // Every row laid into full pieces again.
    void repack();
    // The index of the column, made when worth it; null when the column is searched row by row.
    ColumnIndex* indexFor(int column) const;
    std::string_view textOf(RowId id, int column) const;
    void indexRemove(std::size_t row);
    void indexAdd(std::size_t row);
    void indexRemoveCell(std::size_t row, int column);
    void indexAddCell(std::size_t row, int column);
    void dropIndexes();

    int dataColumns_;
    RowId nextId_ = 1;
    RowId clearedBelow_ = 1;  // the ids given before the last clear
    std::size_t rowCount_ = 0;
    std::vector<std::shared_ptr<Piece>> pieces_;  // never one without rows
    std::vector<std::size_t> starts_;             // the index of each piece's first row
    CellStore store_;
    RecordListObserver* observer_ = nullptr;
    mutable std::vector<std::unique_ptr<ColumnIndex>> indexes_;  // one a column, or none
};

}  // namespace qelt
