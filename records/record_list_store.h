#pragma once
// The bytes behind the cells of one RecordList. A list of 100,000 rows must load about as
// fast as its file can be read, which one allocation a cell rules out, and so does a cell
// that takes more room than its text: the store keeps a loaded file's bytes as they are, so
// that each cell is a reference of 8 bytes into them, and copies the cells written later
// into blocks of many cells each.
//
// A byte, once handed out, never moves nor changes until Compact or Clear. A cell overwritten
// or deleted leaves its old bytes behind as garbage; once the garbage outweighs the cells
// (Renumber alone rewrites every number at each delete), Compact copies the cells into one
// fresh block, so the store stays within about twice what the cells hold, however long the
// program runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

// A cell's bytes: where they begin in its store's address space, and how many there are.
struct CellRef {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
};

class CellStore {
  public:
    // The store's address space: every block kept or made takes a range of it, so that a
    // cell is found from 32 bits. A list past this fails loudly (std::length_error).
    static constexpr std::size_t kAddressSpace = std::size_t{1} << 32;

    std::string_view View(CellRef cell) const {
        if (cell.size == 0) return {};
        return {windows_[cell.address >> kWindowBits] + (cell.address & kWindowMask), cell.size};
    }

    // Keeps the block whole, its bytes where they are, and returns the address of its first
    // byte: the byte at offset k of it is at that address + k. None of its bytes counts as a
    // cell's until Hold says so.
    std::uint32_t Keep(Bytes block);
    struct Room {
        char* data;
        std::uint32_t address;
    };
    // Room for size bytes in one piece, for the caller to fill; counted as cells'.
    Room Allocate(std::size_t size);
    // A copy of text, counted as a cell's; the empty text takes no room.
    CellRef Copy(std::string_view text);
    // Bytes of a kept block that cells now refer to.
    void Hold(std::size_t size) { live_ += size; }
    // The bytes of a cell overwritten or deleted.
    void Release(CellRef cell) { live_ -= cell.size; }

    bool WorthCompacting() const;
    // Copies the cells into one fresh block, points each at its copy and drops every older
    // block; the parts together must be every reference into the store.
    void Compact(std::span<const std::span<CellRef>> parts);
    // Drops every block, once no cell is left.
    void Clear();
    // A store that reads the same cells: the blocks are shared, not copied, and cells written
    // to it later go to blocks of its own. Since a byte handed out never changes, the two may
    // be used on different threads, each by one.
    CellStore Share() const;

    // The bytes taken from the heap, garbage and room not yet handed out included.
    std::size_t Footprint() const { return held_; }

  private:
    // The address space in windows of 64 KiB; a block takes as many in a row as it spans.
    static constexpr unsigned kWindowBits = 16;
    static constexpr std::uint32_t kWindowMask = (std::uint32_t{1} << kWindowBits) - 1;

    std::uint32_t place(const Bytes& block);

    // Shared with the stores made by Share, which keep a block alive after this one drops it.
    std::vector<std::shared_ptr<Bytes>> blocks_;
    std::vector<const char*> windows_;  // where each window's bytes begin
    std::size_t current_ = 0;           // the block small cells go to, when open_
    bool open_ = false;
    std::uint32_t currentAddress_ = 0;  // the address of its first byte
    std::size_t held_ = 0;              // the capacities of every block
    std::size_t live_ = 0;              // the bytes the cells refer to
};

}  // namespace qelt
