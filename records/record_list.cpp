#include "records/record_list.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace qelt {

namespace {
// Beyond this many runs of deleted rows a view hears one reset instead.
constexpr std::size_t kMostRunsToTell = 32;
// The rows of a piece: copying one that a snapshot shares is a few microseconds, and a million
// rows are a few hundred pieces.
constexpr std::size_t kPieceRows = 2048;
// Below this many rows a search row by row takes less than keeping an index.
constexpr std::size_t kIndexFrom = 4096;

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

// The rows of one column by their text: for each text told apart, the identities of the rows
// that hold it, ascending (the rows' order). An open table of 8 bytes a slot, at most half
// full: a text held by one row costs 16 bytes, the row's identity standing for it; a text held
// by more keeps their identities in a group, 4 bytes each. Texts are compared through a row
// that holds them, so the index keeps no copy of any.
class ColumnIndex {
  public:
    using TextOf = std::function<std::string_view(std::uint32_t id)>;
    // An identity past this is no longer kept: the list searches row by row from then on.
    static constexpr std::uint64_t kLargestId = 0x7fffffffu;

    explicit ColumnIndex(TextOf textOf) : textOf_(std::move(textOf)) {}

    // The identities of the rows holding text, ascending; empty when none.
    std::span<const std::uint32_t> Find(std::string_view text) const {
        const std::size_t at = slotOf(hashOf(text), text);
        if (at == kNone) return {};
        const Slot& slot = slots_[at];
        if (slot.ref & kGroup) return groups_[slot.ref & ~kGroup];
        return {&slot.ref, 1};
    }
    void Add(std::uint32_t id, std::string_view text) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::uint32_t hash = hashOf(text);
        const std::size_t at = slotOf(hash, text);
        if (at == kNone) {
            std::size_t free = hash & mask();
            while (slots_[free].ref != 0)
                free = (free + 1) & mask();
            slots_[free] = {hash, id};
            ++used_;
            last_ = free;
            return;
        }
        addTo(at, id);
    }
    // The same for a row that follows the one added last, with the same text: one product's
    // keys one after the other in the product list are put in without a search each.
    void AddAfterSame(std::uint32_t id, std::string_view text) {
        if (last_ == kNone) {
            Add(id, text);
            return;
        }
        addTo(last_, id);
    }
    // While the row still holds text.
    void Remove(std::uint32_t id, std::string_view text) {
        last_ = kNone;
        removeFrom(id, text);
    }

  private:
    void addTo(std::size_t at, std::uint32_t id) {
        last_ = at;
        Slot& slot = slots_[at];
        if (!(slot.ref & kGroup)) {
            const std::uint32_t group = newGroup();
            groups_[group] = slot.ref < id ? std::vector<std::uint32_t>{slot.ref, id}
                                           : std::vector<std::uint32_t>{id, slot.ref};
            slot.ref = group | kGroup;
            return;
        }
        std::vector<std::uint32_t>& ids = groups_[slot.ref & ~kGroup];
        if (ids.back() < id) {
            ids.push_back(id);  // a row added after the last: nearly always
        } else {
            ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
        }
    }
    void removeFrom(std::uint32_t id, std::string_view text) {
        const std::size_t at = slotOf(hashOf(text), text);
        if (at == kNone) return;
        Slot& slot = slots_[at];
        if (!(slot.ref & kGroup)) {
            if (slot.ref == id) erase(at);
            return;
        }
        const std::uint32_t group = slot.ref & ~kGroup;
        std::vector<std::uint32_t>& ids = groups_[group];
        const auto found = std::lower_bound(ids.begin(), ids.end(), id);
        if (found == ids.end() || *found != id) return;
        ids.erase(found);
        if (ids.size() == 1) {
            slot.ref = ids.front();
            std::vector<std::uint32_t>().swap(ids);
            freeGroups_.push_back(group);
        }
    }

  private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t ref = 0;  // 0: empty; kGroup set: a group's number; else a row's identity
    };
    static constexpr std::uint32_t kGroup = 0x80000000u;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    static std::uint32_t hashOf(std::string_view text) {
        const std::size_t h = std::hash<std::string_view>{}(text);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
    std::size_t mask() const { return slots_.size() - 1; }
    std::uint32_t first(const Slot& slot) const {
        return slot.ref & kGroup ? groups_[slot.ref & ~kGroup].front() : slot.ref;
    }
    std::size_t slotOf(std::uint32_t hash, std::string_view text) const {
        if (slots_.empty()) return kNone;
        for (std::size_t at = hash & mask(); slots_[at].ref != 0; at = (at + 1) & mask()) {
            if (slots_[at].hash == hash && textOf_(first(slots_[at])) == text) return at;
        }
        return kNone;
    }
    std::uint32_t newGroup() {
        if (!freeGroups_.empty()) {
            const std::uint32_t group = freeGroups_.back();
            freeGroups_.pop_back();
            return group;
        }
        groups_.emplace_back();
        return static_cast<std::uint32_t>(groups_.size() - 1);
    }
    void grow() {
        last_ = kNone;
        std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.ref == 0) continue;
            std::size_t at = slot.hash & mask();
            while (slots_[at].ref != 0)
                at = (at + 1) & mask();
            slots_[at] = slot;
        }
    }
    // Empties the slot and moves up the slots after it that would no longer be found.
    void erase(std::size_t hole) {
        --used_;
        for (std::size_t next = (hole + 1) & mask(); slots_[next].ref != 0;
             next = (next + 1) & mask()) {
            const std::size_t home = slots_[next].hash & mask();
            const bool between =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (between) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = {};
    }

    TextOf textOf_;
    std::size_t last_ = kNone;  // the slot Add put a row in last; none after a change of slots
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::vector<std::vector<std::uint32_t>> groups_;
    std::vector<std::uint32_t> freeGroups_;
};

RecordList::RecordList(int dataColumns) : dataColumns_(std::max(dataColumns, 0)) {}
RecordList::~RecordList() = default;
// The indexes read the list they belong to: they are made again for the new place.
RecordList::RecordList(RecordList&& other) noexcept
    : dataColumns_(other.dataColumns_),
      nextId_(other.nextId_),
      clearedBelow_(other.clearedBelow_),
      rowCount_(std::exchange(other.rowCount_, 0)),
      pieces_(std::move(other.pieces_)),
      starts_(std::move(other.starts_)),
      store_(std::move(other.store_)),
      observer_(other.observer_) {
    other.pieces_.clear();
    other.starts_.clear();
    other.dropIndexes();
}
RecordList& RecordList::operator=(RecordList&& other) noexcept {
    if (this == &other) return *this;
    dataColumns_ = other.dataColumns_;
    nextId_ = other.nextId_;
    clearedBelow_ = other.clearedBelow_;
    rowCount_ = std::exchange(other.rowCount_, 0);
    pieces_ = std::move(other.pieces_);
    starts_ = std::move(other.starts_);
    store_ = std::move(other.store_);
    observer_ = other.observer_;
    other.pieces_.clear();
    other.starts_.clear();
    other.dropIndexes();
    dropIndexes();
    return *this;
}

std::size_t RecordList::pieceOf(std::size_t row) const {
    // Pieces are full but where rows were deleted or put back: the piece a row would be in
    // then is nearly always the one.
    const std::size_t guess = row / kPieceRows;
    if (guess < starts_.size() && starts_[guess] <= row &&
        (guess + 1 == starts_.size() || row < starts_[guess + 1])) {
        return guess;
    }
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), row) -
                                    starts_.begin()) -
           1;
}

const CellRef* RecordList::cellsOf(std::size_t row) const {
    const std::size_t piece = pieceOf(row);
    return pieces_[piece]->cells.data() + (row - starts_[piece]) * width();
}

RecordList::Piece& RecordList::own(std::size_t piece) {
    std::shared_ptr<Piece>& held = pieces_[piece];
    if (held.use_count() > 1) {
        held = std::make_shared<Piece>(*held);
    } else {
        // A snapshot that let the piece go read it before: its reads come before these writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *held;
}

CellRef* RecordList::writableCellsOf(std::size_t row) {
    const std::size_t piece = pieceOf(row);
    return own(piece).cells.data() + (row - starts_[piece]) * width();
}

std::uint64_t RecordList::rowBits(std::size_t row) const {
    const std::size_t piece = pieceOf(row);
    return pieces_[piece]->rows[row - starts_[piece]];
}

void RecordList::pushRow(std::uint64_t id, const CellRef* cells) {
    if (pieces_.empty() || pieces_.back()->rows.size() >= kPieceRows) {
        auto piece = std::make_shared<Piece>();
        piece->rows.reserve(kPieceRows);
        piece->cells.reserve(kPieceRows * width());
        pieces_.push_back(std::move(piece));
        starts_.push_back(rowCount_);
    }
    Piece& last = own(pieces_.size() - 1);
    last.rows.push_back(id);
    if (cells) {
        last.cells.insert(last.cells.end(), cells, cells + width());
    } else {
        last.cells.resize(last.cells.size() + width());
    }
    ++rowCount_;
}

int RecordList::AddRow() {
    const int index = RowCount();
    if (observer_) observer_->rowsAboutToBeInserted(index, index);
    pushRow(nextId_++, nullptr);
    indexAdd(static_cast<std::size_t>(index));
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
    std::vector<CellRef> row(width());
    for (const auto& cells : rows) {
        for (std::size_t k = 0; k < width(); ++k) {
            if (k >= cells.size() || cells[k].empty()) {
                row[k] = {};
                continue;
            }
            std::memcpy(room.data + at, cells[k].data(), cells[k].size());
            row[k] = CellRef{room.address + static_cast<std::uint32_t>(at),
                             static_cast<std::uint32_t>(cells[k].size())};
            at += cells[k].size();
        }
        pushRow(nextId_++, row.data());
        indexAdd(rowCount_ - 1);
    }
    if (observer_) observer_->rowsInserted();
}

void RecordList::AppendRows(Bytes block, std::vector<CellRef> cells) {
    const std::size_t count = (cells.size() + width() - 1) / width();
    if (count == 0) return;
    cells.resize(count * width());
    const std::size_t first = rowCount_;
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
    for (std::size_t row = 0; row < count; ++row)
        pushRow(nextId_++, cells.data() + row * width());
    for (std::size_t row = first; row < rowCount_; ++row)
        indexAdd(row);
    // A block of mostly separators or empty lines is not kept for the little it holds.
    compactIfWorth();
    if (observer_) observer_->rowsInserted();
}

int RecordList::RestoreRow(RowId id, std::vector<Text> cells) {
    if (id < clearedBelow_ || id >= nextId_ || IndexOf(id) >= 0) return -1;
    // Ids only grow down the list, so the row's old place is where its id sorts: in the
    // first piece whose last row sorts after it, or after the last row.
    std::size_t piece = 0;
    while (piece < pieces_.size() && (pieces_[piece]->rows.back() & ~kSelected) < id)
        ++piece;
    cells.resize(width());
    std::vector<CellRef> kept(width());
    for (std::size_t k = 0; k < width(); ++k)
        kept[k] = store_.Copy(cells[k]);
    std::size_t index = rowCount_;
    if (piece < pieces_.size()) {
        const std::vector<std::uint64_t>& rows = pieces_[piece]->rows;
        const auto at = std::lower_bound(
            rows.begin(), rows.end(), id,
            [](std::uint64_t row, RowId wanted) { return (row & ~kSelected) < wanted; });
        index = starts_[piece] + static_cast<std::size_t>(at - rows.begin());
    }
    if (observer_)
        observer_->rowsAboutToBeInserted(static_cast<int>(index), static_cast<int>(index));
    if (piece == pieces_.size()) {
        pushRow(id, kept.data());
    } else {
        Piece& into = own(piece);
        const std::size_t in = index - starts_[piece];
        into.rows.insert(into.rows.begin() + static_cast<std::ptrdiff_t>(in), id);
        into.cells.insert(into.cells.begin() + static_cast<std::ptrdiff_t>(in * width()),
                          kept.begin(), kept.end());
        for (std::size_t k = piece + 1; k < starts_.size(); ++k)
            ++starts_[k];
        ++rowCount_;
        // A piece grown past twice its size is cut in two.
        if (into.rows.size() >= 2 * kPieceRows) {
            auto second = std::make_shared<Piece>();
            const std::size_t half = into.rows.size() / 2;
            second->rows.assign(into.rows.begin() + static_cast<std::ptrdiff_t>(half),
                                into.rows.end());
            second->cells.assign(into.cells.begin() + static_cast<std::ptrdiff_t>(half * width()),
                                 into.cells.end());
            into.rows.resize(half);
            into.cells.resize(half * width());
            pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(piece + 1),
                           std::move(second));
            starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(piece + 1),
                           starts_[piece] + half);
        }
    }
    indexAdd(index);
    if (observer_) observer_->rowsInserted();
    return static_cast<int>(index);
}

std::vector<Text> RecordList::RowCells(int row) const {
    if (!validRow(row)) return {};
    std::vector<Text> cells;
    cells.reserve(width());
    const CellRef* first = cellsOf(static_cast<std::size_t>(row));
    for (const CellRef* cell = first; cell != first + width(); ++cell)
        cells.emplace_back(store_.View(*cell));
    return cells;
}

void RecordList::WriteCell(int row, int column, std::string_view text) {
    if (!validRow(row) || !validColumn(column)) return;
    const std::size_t at = static_cast<std::size_t>(row);
    const CellRef old = cellsOf(at)[column];
    if (store_.View(old) != text) {
        // Copied before the old bytes are let go: text may be this very cell or another one.
        const CellRef copy = store_.Copy(text);
        indexRemoveCell(at, column);
        store_.Release(old);
        writableCellsOf(at)[column] = copy;
        indexAddCell(at, column);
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
    if (rowCount_ == 0) return;
    if (observer_) observer_->aboutToReset();
    pieces_.clear();
    starts_.clear();
    rowCount_ = 0;
    store_.Clear();
    dropIndexes();
    if (observer_) observer_->reset();
}

std::string_view RecordList::textOf(RowId id, int column) const {
    return ReadCell(IndexOf(id), column);
}

ColumnIndex* RecordList::indexFor(int column) const {
    if (!validColumn(column) || rowCount_ < kIndexFrom || nextId_ > ColumnIndex::kLargestId)
        return nullptr;
    if (indexes_.size() < width()) indexes_.resize(width());
    std::unique_ptr<ColumnIndex>& index = indexes_[static_cast<std::size_t>(column)];
    if (!index) {
        index = std::make_unique<ColumnIndex>(
            [this, column](std::uint32_t id) { return textOf(id, column); });
        std::string_view previous;
        bool first = true;
        for (const std::shared_ptr<Piece>& piece : pieces_) {
            for (std::size_t k = 0; k < piece->rows.size(); ++k) {
                const auto id = static_cast<std::uint32_t>(piece->rows[k] & ~kSelected);
                const std::string_view text = store_.View(piece->cells[k * width() + column]);
                if (!first && text == previous) {
                    index->AddAfterSame(id, text);
                } else {
                    index->Add(id, text);
                }
                previous = text;
                first = false;
            }
        }
    }
    return index.get();
}

void RecordList::IndexColumn(int column) const {
    indexFor(column);
}

void RecordList::dropIndexes() {
    indexes_.clear();
}

void RecordList::indexRemoveCell(std::size_t row, int column) {
    if (static_cast<std::size_t>(column) >= indexes_.size() || !indexes_[column]) return;
    if (nextId_ > ColumnIndex::kLargestId) {
        dropIndexes();
        return;
    }
    indexes_[column]->Remove(static_cast<std::uint32_t>(rowBits(row) & ~kSelected),
                             store_.View(cellsOf(row)[column]));
}

void RecordList::indexAddCell(std::size_t row, int column) {
    if (static_cast<std::size_t>(column) >= indexes_.size() || !indexes_[column]) return;
    if (nextId_ > ColumnIndex::kLargestId) {
        dropIndexes();
        return;
    }
    indexes_[column]->Add(static_cast<std::uint32_t>(rowBits(row) & ~kSelected),
                          store_.View(cellsOf(row)[column]));
}

void RecordList::indexRemove(std::size_t row) {
    for (std::size_t column = 0; column < indexes_.size(); ++column)
        indexRemoveCell(row, static_cast<int>(column));
}

void RecordList::indexAdd(std::size_t row) {
    for (std::size_t column = 0; column < indexes_.size(); ++column)
        indexAddCell(row, static_cast<int>(column));
}

int RecordList::FindRow(int column, std::string_view text, int start) const {
    if (!validColumn(column)) return -1;
    start = std::max(start, 0);
    if (start >= RowCount()) return -1;
    if (const ColumnIndex* index = indexFor(column)) {
        const std::span<const std::uint32_t> ids = index->Find(text);
        const RowId from = IdOf(start);
        const auto at = std::lower_bound(ids.begin(), ids.end(), from);
        return at == ids.end() ? -1 : IndexOf(*at);
    }
    std::size_t row = static_cast<std::size_t>(start);
    for (std::size_t piece = pieceOf(row); piece < pieces_.size(); ++piece) {
        const Piece& in = *pieces_[piece];
        for (std::size_t k = row - starts_[piece]; k < in.rows.size(); ++k, ++row) {
            const CellRef cell = in.cells[k * width() + static_cast<std::size_t>(column)];
            if (cell.size == text.size() && store_.View(cell) == text) return static_cast<int>(row);
        }
    }
    return -1;
}

int RecordList::CountRows(int column, std::string_view text) const {
    if (!validColumn(column)) return 0;
    if (const ColumnIndex* index = indexFor(column))
        return static_cast<int>(index->Find(text).size());
    int count = 0;
    for (const std::shared_ptr<Piece>& piece : pieces_) {
        for (std::size_t k = 0; k < piece->rows.size(); ++k) {
            const CellRef cell = piece->cells[k * width() + static_cast<std::size_t>(column)];
            count += cell.size == text.size() && store_.View(cell) == text;
        }
    }
    return count;
}

void RecordList::Renumber() {
    // The rows above the first deleted one keep their numbers; only those below are written.
    std::size_t first = 0;
    for (DecimalCounter number(1);
         first < rowCount_ && store_.View(cellsOf(first)[0]) == number.Digits();
         number.Increment()) {
        ++first;
    }
    numberRows(first);
    if (observer_ && rowCount_ > 0) observer_->cellsChanged(0, RowCount() - 1, 0, 0);
}

void RecordList::numberRows(std::size_t first) {
    if (first >= rowCount_) return;
    // The numbers are no text anyone searches for: their index is made again when one does.
    if (!indexes_.empty()) indexes_[0].reset();
    // All the numbers in one piece of the store, counted up digit by digit.
    DecimalCounter number(first + 1);
    const CellStore::Room digits =
        store_.Allocate(DecimalCounter::DigitsFromTo(first + 1, rowCount_));
    std::uint32_t at = 0;
    std::size_t row = first;
    for (std::size_t piece = pieceOf(first); piece < pieces_.size(); ++piece) {
        Piece& in = own(piece);
        for (std::size_t k = row - starts_[piece]; k < in.rows.size();
             ++k, ++row, number.Increment()) {
            CellRef& cell = in.cells[k * width()];
            store_.Release(cell);
            const std::uint32_t length = number.WriteTo(digits.data + at);
            cell = CellRef{digits.address + at, length};
            at += length;
        }
    }
    compactIfWorth();
}

std::vector<int> RecordList::SelectedRows() const {
    std::vector<int> selected;
    int row = 0;
    for (const std::shared_ptr<Piece>& piece : pieces_) {
        for (const std::uint64_t bits : piece->rows) {
            if (bits & kSelected) selected.push_back(row);
            ++row;
        }
    }
    return selected;
}

void RecordList::SetSelected(int row, bool selected) {
    if (!validRow(row)) return;
    const std::size_t at = static_cast<std::size_t>(row);
    const std::uint64_t bits = rowBits(at);
    const std::uint64_t wanted = selected ? bits | kSelected : bits & ~kSelected;
    if (wanted == bits) return;
    const std::size_t piece = pieceOf(at);
    own(piece).rows[at - starts_[piece]] = wanted;
}

void RecordList::ClearSelection() {
    for (std::size_t piece = 0; piece < pieces_.size(); ++piece) {
        const std::vector<std::uint64_t>& rows = pieces_[piece]->rows;
        if (std::none_of(rows.begin(), rows.end(),
                         [](std::uint64_t bits) { return (bits & kSelected) != 0; })) {
            continue;
        }
        for (auto& bits : own(piece).rows)
            bits &= ~kSelected;
    }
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

void RecordList::SnapshotInto(RecordList& snapshot) const {
    snapshot.dataColumns_ = dataColumns_;
    snapshot.nextId_ = nextId_;
    snapshot.clearedBelow_ = clearedBelow_;
    snapshot.rowCount_ = rowCount_;
    snapshot.pieces_ = pieces_;
    snapshot.starts_ = starts_;
    snapshot.store_ = store_.Share();
    snapshot.observer_ = nullptr;
    snapshot.dropIndexes();
}

RowId RecordList::IdOf(int row) const {
    return validRow(row) ? rowBits(static_cast<std::size_t>(row)) & ~kSelected : kNoRow;
}

int RecordList::IndexOf(RowId id) const {
    if (id == kNoRow || pieces_.empty()) return -1;
    // Ids only grow, so the rows are sorted by id: the piece is the last whose first row
    // sorts at or before it.
    const auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), id,
                                        [](RowId wanted, const std::shared_ptr<Piece>& p) {
                                            return wanted < (p->rows.front() & ~kSelected);
                                        });
    if (piece == pieces_.begin()) return -1;
    const std::vector<std::uint64_t>& rows = (*(piece - 1))->rows;
    auto it = std::lower_bound(rows.begin(), rows.end(), id, [](std::uint64_t row, RowId wanted) {
        return (row & ~kSelected) < wanted;
    });
    if (it == rows.end() || (*it & ~kSelected) != id) return -1;
    return static_cast<int>(starts_[static_cast<std::size_t>(piece - 1 - pieces_.begin())] +
                            static_cast<std::size_t>(it - rows.begin()));
}

void RecordList::releaseRows(std::size_t first, std::size_t end) {
    for (std::size_t row = first; row < end; ++row) {
        indexRemove(row);
        const CellRef* cells = cellsOf(row);
        for (std::size_t k = 0; k < width(); ++k)
            store_.Release(cells[k]);
    }
}

void RecordList::compactIfWorth() {
    if (!store_.WorthCompacting()) return;
    std::vector<std::span<CellRef>> cells;
    cells.reserve(pieces_.size());
    for (std::size_t piece = 0; piece < pieces_.size(); ++piece)
        cells.emplace_back(own(piece).cells);
    store_.Compact(cells);
}

void RecordList::repack() {
    std::vector<std::shared_ptr<Piece>> pieces;
    pieces.swap(pieces_);
    starts_.clear();
    rowCount_ = 0;
    for (const std::shared_ptr<Piece>& piece : pieces) {
        for (std::size_t k = 0; k < piece->rows.size(); ++k)
            pushRow(piece->rows[k], piece->cells.data() + k * width());
    }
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
        for (const int row : ascendingRows)
            releaseRows(static_cast<std::size_t>(row), static_cast<std::size_t>(row) + 1);
        // The pieces from the first deleted row's on are laid anew, without the rows deleted.
        const std::size_t from = pieceOf(static_cast<std::size_t>(ascendingRows.front()));
        std::vector<std::shared_ptr<Piece>> tail(
            pieces_.begin() + static_cast<std::ptrdiff_t>(from), pieces_.end());
        rowCount_ = starts_[from];
        pieces_.resize(from);
        starts_.resize(from);
        std::size_t next = 0;
        std::size_t row = rowCount_;
        for (const std::shared_ptr<Piece>& piece : tail) {
            for (std::size_t k = 0; k < piece->rows.size(); ++k, ++row) {
                if (next < ascendingRows.size() &&
                    static_cast<std::size_t>(ascendingRows[next]) == row) {
                    ++next;
                    continue;
                }
                pushRow(piece->rows[k], piece->cells.data() + k * width());
            }
        }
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
        // Piece by piece, from the last row of the run up.
        std::size_t left = last + 1 - first;
        while (left > 0) {
            const std::size_t row = first + left - 1;
            const std::size_t piece = pieceOf(row);
            const std::size_t from = std::max(first, starts_[piece]);
            const std::size_t count = row + 1 - from;
            Piece& in = own(piece);
            const std::size_t at = from - starts_[piece];
            in.rows.erase(in.rows.begin() + static_cast<std::ptrdiff_t>(at),
                          in.rows.begin() + static_cast<std::ptrdiff_t>(at + count));
            in.cells.erase(in.cells.begin() + static_cast<std::ptrdiff_t>(at * width()),
                           in.cells.begin() + static_cast<std::ptrdiff_t>((at + count) * width()));
            for (std::size_t k = piece + 1; k < starts_.size(); ++k)
                starts_[k] -= count;
            rowCount_ -= count;
            if (in.rows.empty()) {
                pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(piece));
                starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(piece));
            }
            left -= count;
        }
        // Pieces worn down by many deletions are laid into full ones again, now and then.
        if (pieces_.size() > 2 * (rowCount_ / kPieceRows) + 4) repack();
        compactIfWorth();
        observer_->rowsRemoved();
        end = begin;
    }
}

}  // namespace qelt
