#include "stock/duplicate_keys.h"

#include <algorithm>

#include "records/record_columns.h"

namespace qelt {

namespace {

// One index of the keys in stock, then those sold (a key both in stock and sold counts as in
// stock): no allocation a key, where node sets of a million keys each took most of a `stock add`.
void addKeys(KeyIndex& index, const RecordList& list, int column, DuplicateKind kind) {
    list.ForEachRow(
        [&](int, const RecordList::RowView& cells) { index.FindOrAdd(cells[column], kind); });
}

void addKeys(KeyIndex& index, const TextList& texts, DuplicateKind kind) {
    for (const Text& text : texts)
        index.FindOrAdd(text, kind);
}

// The keys of the batch go into the index as they come: a key found there is in stock, sold,
// or earlier in the batch.
DuplicateCheck check(std::span<const std::string_view> keys, KeyIndex& known) {
    DuplicateCheck result;
    result.kinds.reserve(keys.size());
    for (std::string_view key : keys) {
        const DuplicateKind kind = known.FindOrAdd(key, DuplicateKind::InBatch);
        switch (kind) {
            case DuplicateKind::InStock:
                ++result.counts.inStock;
                break;
            case DuplicateKind::Sold:
                ++result.counts.sold;
                break;
            case DuplicateKind::InBatch:
                ++result.counts.inBatch;
                break;
            case DuplicateKind::None:
                break;
        }
        result.kinds.push_back(kind);
    }
    return result;
}

}  // namespace

void KeyIndex::Reserve(std::size_t keys) {
    std::size_t slots = 1024;
    while (keys * 10 > slots * 7)
        slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

void KeyIndex::grow(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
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
    if ((used_ + 1) * 10 > slots_.size() * 7) grow(slots_.empty() ? 1024 : slots_.size() * 2);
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
    known.products = std::make_shared<const RecordList>(products.Snapshot());
    known.soldList = std::make_shared<const RecordList>(sold.Snapshot());
    return known;
}

std::size_t KnownKeys::Count() const {
    return stock.size() + sold.size() +
           static_cast<std::size_t>(products ? products->RowCount() : 0) +
           static_cast<std::size_t>(soldList ? soldList->RowCount() : 0);
}

void KnownKeys::AddTo(KeyIndex& index) const {
    index.Reserve(Count());
    addKeys(index, stock, DuplicateKind::InStock);
    if (products) addKeys(index, *products, ProductColumn::Content, DuplicateKind::InStock);
    addKeys(index, sold, DuplicateKind::Sold);
    if (soldList) addKeys(index, *soldList, SoldColumn::Content, DuplicateKind::Sold);
}

DuplicateCheck CheckDuplicates(std::span<const std::string_view> keys, const KnownKeys& known) {
    KeyIndex index;
    index.Reserve(known.Count() + keys.size());
    known.AddTo(index);
    return check(keys, index);
}

DuplicateCheck CheckDuplicates(std::span<const std::string_view> keys, const RecordList& products,
                               const RecordList& sold) {
    KeyIndex index;
    index.Reserve(static_cast<std::size_t>(products.RowCount()) +
                  static_cast<std::size_t>(sold.RowCount()) + keys.size());
    addKeys(index, products, ProductColumn::Content, DuplicateKind::InStock);
    addKeys(index, sold, SoldColumn::Content, DuplicateKind::Sold);
    return check(keys, index);
}

StockRepeats RepeatedStockKeys(const RecordList& products) {
    StockRepeats repeats;
    KeyIndex seen;
    seen.Reserve(static_cast<std::size_t>(products.RowCount()));
    products.ForEachRow([&](int, const RecordList::RowView& cells) {
        const std::string_view key = cells[ProductColumn::Content];
        if (key.empty() || seen.FindOrAdd(key, DuplicateKind::InStock) == DuplicateKind::None)
            return;
        ++repeats.rows;
        const std::string_view identifier = cells[ProductColumn::Identifier];
        auto& counts = repeats.byIdentifier;
        const auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) {
            return entry.first == identifier;
        });
        if (known == counts.end()) {
            counts.emplace_back(Text(identifier), 1);
        } else {
            ++known->second;
        }
    });
    return repeats;
}

}  // namespace qelt
