#include "stock/duplicate_keys.h"

#include <algorithm>

#include "records/record_columns.h"

namespace qelt {

namespace {

using KeySet = std::unordered_set<std::string_view>;

KeySet keysOf(const RecordList& list, int column) {
    KeySet keys;
    keys.reserve(static_cast<std::size_t>(list.RowCount()));
    for (int r = 0; r < list.RowCount(); ++r)
        keys.insert(list.ReadCell(r, column));
    return keys;
}

KeySet keysOf(const TextList& texts) {
    KeySet keys;
    keys.reserve(texts.size());
    for (const Text& t : texts)
        keys.insert(t);
    return keys;
}

DuplicateCheck check(std::span<const std::string_view> keys, const KeySet& stock,
                     const KeySet& sold) {
    DuplicateCheck result;
    result.kinds.reserve(keys.size());
    KeySet batch;
    batch.reserve(keys.size());
    for (std::string_view key : keys) {
        DuplicateKind kind = DuplicateKind::None;
        if (!key.empty()) {
            if (stock.contains(key)) {
                kind = DuplicateKind::InStock;
                ++result.counts.inStock;
            } else if (sold.contains(key)) {
                kind = DuplicateKind::Sold;
                ++result.counts.sold;
            } else if (!batch.insert(key).second) {
                kind = DuplicateKind::InBatch;
                ++result.counts.inBatch;
            }
        }
        result.kinds.push_back(kind);
    }
    return result;
}

}  // namespace

void KeyIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.data) continue;
        std::size_t at = std::hash<std::string_view>{}({slot.data, slot.size}) & mask;
        while (slots_[at].data)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

DuplicateKind KeyIndex::FindOrAdd(std::string_view key, DuplicateKind kind) {
    if (key.empty()) return DuplicateKind::None;
    // At most seven slots in ten taken: linear probing stays short.
    if ((used_ + 1) * 10 > slots_.size() * 7) grow();
    const std::size_t hash = std::hash<std::string_view>{}(key);
    const auto tag = static_cast<std::uint16_t>(hash >> 48);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (!slot.data) {
            slot = Slot{key.data(), static_cast<std::uint32_t>(key.size()), tag, kind};
            ++used_;
            return DuplicateKind::None;
        }
        if (slot.tag == tag && slot.size == key.size() &&
            std::string_view(slot.data, slot.size) == key) {
            return slot.kind;
        }
    }
}

KnownKeys CopyKnownKeys(const RecordList& products, const RecordList& sold) {
    KnownKeys known;
    known.stock.reserve(static_cast<std::size_t>(products.RowCount()));
    for (int r = 0; r < products.RowCount(); ++r)
        known.stock.emplace_back(products.ReadCell(r, ProductColumn::Content));
    known.sold.reserve(static_cast<std::size_t>(sold.RowCount()));
    for (int r = 0; r < sold.RowCount(); ++r)
        known.sold.emplace_back(sold.ReadCell(r, SoldColumn::Content));
    return known;
}

DuplicateCheck CheckDuplicates(std::span<const std::string_view> keys, const KnownKeys& known) {
    return check(keys, keysOf(known.stock), keysOf(known.sold));
}

DuplicateCheck CheckDuplicates(std::span<const std::string_view> keys, const RecordList& products,
                               const RecordList& sold) {
    return check(keys, keysOf(products, ProductColumn::Content), keysOf(sold, SoldColumn::Content));
}

StockRepeats RepeatedStockKeys(const RecordList& products) {
    StockRepeats repeats;
    KeySet seen;
    seen.reserve(static_cast<std::size_t>(products.RowCount()));
    for (int r = 0; r < products.RowCount(); ++r) {
        const std::string_view key = products.ReadCell(r, ProductColumn::Content);
        if (key.empty() || seen.insert(key).second) continue;
        ++repeats.rows;
        const std::string_view identifier = products.ReadCell(r, ProductColumn::Identifier);
        auto& counts = repeats.byIdentifier;
        const auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) {
            return entry.first == identifier;
        });
        if (known == counts.end()) {
            counts.emplace_back(Text(identifier), 1);
        } else {
            ++known->second;
        }
    }
    return repeats;
}

}  // namespace qelt
