#pragma once
// Card keys that would be in stock twice, or be sold again: the add looks at each new key
// against the keys in stock, the keys sold and the keys before it in the same batch, byte for
// byte. The empty key is never a duplicate (the add from the box keeps empty lines as rows).

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "records/record_list.h"
#include "text/text.h"

namespace qelt {

enum class DuplicateKind : unsigned char { None, InStock, Sold, InBatch };

struct DuplicateCounts {
    int inStock = 0;
    int sold = 0;
    int inBatch = 0;
    int Total() const { return inStock + sold + inBatch; }
};

// The keys in both lists, for a look-up on another thread: snapshots of the lists, which share
// their rows (RecordList::Snapshot), and keys given as texts besides.
struct KnownKeys {
    TextList stock;
    TextList sold;
    std::shared_ptr<const RecordList> products = {};
    std::shared_ptr<const RecordList> soldList = {};
    std::size_t Count() const;
    // Every key into the index, those in stock first.
    void AddTo(class KeyIndex& index) const;
};
// Nothing copied a key: a million keys cost a few hundred pointers.
KnownKeys CopyKnownKeys(const RecordList& products, const RecordList& sold);

struct DuplicateCheck {
    std::vector<DuplicateKind> kinds;  // one per key
    DuplicateCounts counts;
};

// Keys looked up by their bytes, each with the kind it was put in with: 16 bytes a key and
// room, where a node set takes about 50, for an import of millions. The keys' bytes stay the
// caller's, where they are, while the index is used.
class KeyIndex {
  public:
    // The kind the key was put in with; None when it was not there, and it is put in now
    // with kind. The empty key is never put in.
    DuplicateKind FindOrAdd(std::string_view key, DuplicateKind kind);
    // Room for keys without growing on the way.
    void Reserve(std::size_t keys);

  private:
    struct Slot {
        const char* data = nullptr;
        std::uint32_t size = 0;
        std::uint16_t tag = 0;
        DuplicateKind kind = DuplicateKind::None;
    };
    void grow(std::size_t slots);
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// A key both in stock and sold counts as in stock.
DuplicateCheck CheckDuplicates(std::span<const std::string_view> keys, const KnownKeys& known);
DuplicateCheck CheckDuplicates(std::span<const std::string_view> keys, const RecordList& products,
                               const RecordList& sold);

// Keys the stock holds more than once, as a loaded file may: edited by hand, written before
// the add looked for duplicates, or kept on purpose when the add asked (the file has no place
// to say which). A row whose key an earlier row holds is a repeat: one buyer more who could be
// mailed a key another buyer has. Empty keys are left out, as the add leaves them out.
struct StockRepeats {
    int rows = 0;
    // The repeats per identifier of the repeating row, in the order the identifiers first
    // repeat; they add up to rows.
    std::vector<std::pair<Text, int>> byIdentifier;
};
StockRepeats RepeatedStockKeys(const RecordList& products);

}  // namespace qelt
