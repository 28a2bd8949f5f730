#include "shell/cell_store.h"

#include <algorithm>
#include <cstring>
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

std::string_view CellStore::Keep(Bytes block) {
    if (block.empty()) return {};
    held_ += block.capacity();
    blocks_.push_back(std::move(block));
    return {blocks_.back().data(), blocks_.back().size()};
}

char* CellStore::Allocate(std::size_t size) {
    if (size == 0) return nullptr;
    live_ += size;
    if (size >= kOwnBlockSize) {
        Bytes& block = blocks_.emplace_back(size);
        held_ += block.capacity();
        return block.data();
    }
    if (current_.capacity() - current_.size() < size) {
        Bytes fresh;
        fresh.reserve(kBlockSize);
        held_ += fresh.capacity();
        // The full block stays, with its cells; its unused end is garbage from now on.
        if (current_.empty()) {
            held_ -= current_.capacity();
        } else {
            blocks_.push_back(std::move(current_));
        }
        current_ = std::move(fresh);
    }
    const std::size_t at = current_.size();
    current_.resize(at + size);  // within the capacity: no byte moves
    return current_.data() + at;
}

std::string_view CellStore::Copy(std::string_view text) {
    if (text.empty()) return {};
    char* const at = Allocate(text.size());
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

bool CellStore::WorthCompacting() const {
    const std::size_t garbage = held_ - std::min(live_, held_);
    return garbage > std::max(live_, kLeastGarbage);
}

void CellStore::Compact(std::span<std::string_view> cells) {
    std::size_t size = 0;
    for (std::string_view cell : cells)
        size += cell.size();
    Bytes block(size);
    char* at = block.data();
    for (std::string_view& cell : cells) {
        if (cell.empty()) {
            cell = {};
            continue;
        }
        std::memcpy(at, cell.data(), cell.size());
        cell = std::string_view(at, cell.size());
        at += cell.size();
    }
    blocks_.clear();
    current_ = Bytes();
    held_ = block.capacity();
    live_ = size;
    if (!block.empty()) blocks_.push_back(std::move(block));
}

void CellStore::Clear() {
    blocks_.clear();
    current_ = Bytes();
    held_ = 0;
    live_ = 0;
}

}  // namespace qelt
