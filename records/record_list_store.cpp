#include "records/record_list_store.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace qelt {

namespace {
// Many small cells to a block: few allocations, and never much room left unused.
constexpr std::size_t kBlockSize = 64 * 1024;
// A text this long gets a block of its own rather than ending the current one early.
constexpr std::size_t kOwnBlockSize = kBlockSize / 4;
// Below this much garbage a copy of every cell is not worth its time.
constexpr std::size_t kLeastGarbage = 2 * kBlockSize;
}  // namespace

// The block takes the next windows of the address space, one for each 64 KiB it spans.
std::uint32_t CellStore::place(const Bytes& block) {
    const std::size_t first = windows_.size();
    const std::size_t spanned =
        std::max<std::size_t>(1, (block.capacity() + kWindowMask) >> kWindowBits);
    if ((first + spanned) << kWindowBits > kAddressSpace) {
        throw std::length_error("a record list holds at most 4 GiB");
    }
    for (std::size_t k = 0; k < spanned; ++k)
        windows_.push_back(block.data() + (k << kWindowBits));
    held_ += block.capacity();
    return static_cast<std::uint32_t>(first << kWindowBits);
}

std::uint32_t CellStore::Keep(Bytes block) {
    if (block.empty()) return 0;
    const std::uint32_t address = place(block);
    // A vector's move leaves its elements where they are.
    blocks_.push_back(std::make_shared<Bytes>(std::move(block)));
    return address;
}

CellStore::Room CellStore::Allocate(std::size_t size) {
    if (size == 0) return {nullptr, 0};
    if (size >= kOwnBlockSize) {
        Bytes block(size);
        const std::uint32_t address = place(block);
        blocks_.push_back(std::make_shared<Bytes>(std::move(block)));
        live_ += size;
        return {blocks_.back()->data(), address};
    }
    if (!open_ || blocks_[current_]->capacity() - blocks_[current_]->size() < size) {
        // The full block stays, with its cells; its unused end is garbage from now on.
        Bytes block;
        block.reserve(kBlockSize);
        currentAddress_ = place(block);
        blocks_.push_back(std::make_shared<Bytes>(std::move(block)));
        current_ = blocks_.size() - 1;
        open_ = true;
    }
    Bytes& block = *blocks_[current_];
    const std::size_t at = block.size();
    block.resize(at + size);  // within the capacity: no byte moves
    live_ += size;
    return {block.data() + at, currentAddress_ + static_cast<std::uint32_t>(at)};
}

CellRef CellStore::Copy(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() >= kAddressSpace) throw std::length_error("a cell holds at most 4 GiB");
    const Room room = Allocate(text.size());
    std::memcpy(room.data, text.data(), text.size());
    return {room.address, static_cast<std::uint32_t>(text.size())};
}

bool CellStore::WorthCompacting() const {
    const std::size_t garbage = held_ - std::min(live_, held_);
    return garbage > std::max(live_, kLeastGarbage);
}

void CellStore::Compact(std::span<const std::span<CellRef>> parts) {
    std::size_t size = 0;
    for (const std::span<CellRef> cells : parts) {
        for (const CellRef& cell : cells)
            size += cell.size;
    }
    Bytes block(size);
    std::size_t at = 0;
    for (const std::span<CellRef> cells : parts) {
        for (CellRef& cell : cells) {
            if (cell.size == 0) {
                cell = {};
                continue;
            }
            std::memcpy(block.data() + at, View(cell).data(), cell.size);
            cell.address = static_cast<std::uint32_t>(at);  // the new block's address is 0
            at += cell.size;
        }
    }
    Clear();
    if (size > 0) {
        place(block);
        blocks_.push_back(std::make_shared<Bytes>(std::move(block)));
    }
    live_ = size;
}

CellStore CellStore::Share() const {
    CellStore shared = *this;
    // The open block goes on growing here; the other store's small cells get a block of its own.
    shared.open_ = false;
    return shared;
}

void CellStore::Clear() {
    blocks_.clear();
    windows_.clear();
    open_ = false;
    held_ = 0;
    live_ = 0;
}

}  // namespace qelt
