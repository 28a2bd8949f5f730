#pragma once
// The bytes behind the cells of one RecordList. A list of 100,000 rows must load about as
// fast as its file can be read, which one allocation a cell rules out: the store keeps a
// loaded file's bytes as they are, so that each cell is a view into them, and copies the
// cells written later into blocks of many cells each. A byte, once handed out, never moves
// nor changes until Compact or Clear. A cell overwritten or deleted leaves its old bytes
// behind as garbage; once the garbage outweighs the cells (Renumber alone rewrites every
// number at each delete), Compact copies the cells into one fresh block, so the store stays
// within about twice what the cells hold, however long the program runs.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

class CellStore {
  public:
    // Keeps the block whole, its bytes where they are: views into it taken before the call
    // hold on (a vector's move leaves its elements in place). None of its bytes counts as a
    // cell's until Hold says so.
    std::string_view Keep(Bytes block);
    // Room for size bytes for the caller to fill, counted as cells'.
    char* Allocate(std::size_t size);
    // A copy of text, counted as a cell's; the empty text takes no room.
    std::string_view Copy(std::string_view text);
    // Bytes of a kept block that a cell now views.
    void Hold(std::size_t size) { live_ += size; }
    // The bytes of a cell overwritten or deleted.
    void Release(std::string_view cell) { live_ -= cell.size(); }

    bool WorthCompacting() const;
    // Copies the cells into one fresh block, points each at its copy and drops every older
    // block; cells must be every view into the store.
    void Compact(std::span<std::string_view> cells);
    // Drops every block, once no cell is left.
    void Clear();

    // The bytes taken from the heap, garbage and room not yet handed out included.
    std::size_t Footprint() const { return held_; }

  private:
    std::vector<Bytes> blocks_;  // kept, full and own-sized blocks
    Bytes current_;              // the block small cells are copied into; its capacity fixed
    std::size_t held_ = 0;       // the capacities of every block, current_ too
    std::size_t live_ = 0;       // the bytes the cells view
};

}  // namespace qelt
