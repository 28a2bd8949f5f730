#pragma once
// Entering card keys in batches: one identifier and one price for the batch, one card key per
// line of the content. Nothing is trimmed, checked or converted; the rows carry the texts
// exactly as the seller typed them.

#include <span>
#include <string_view>

#include "records/record_columns.h"
#include "records/record_list.h"
#include "stock/duplicate_keys.h"
#include "text/text.h"

namespace qelt {

struct StockBatch {
    Text identifier;
    // Lines broken by CR LF.
    Text content;
    Text price;
};

// The card keys of the content: an empty line between two line breaks is a card key of its
// own (an empty one); a line break at the very end adds none; an empty content gives none.
TextList StockLines(std::string_view content);

// What the add stages while it runs: "identifier#line#price" and CR LF for each card key.
Text StagingText(const StockBatch& batch);

// Appends one product row per card key, in order, each numbered by its 1-based position;
// returns the number of rows added. The other rows keep their numbers, so after a sale the
// new number may repeat one already shown.
int AddStock(RecordList& products, const StockBatch& batch);

// One card key with its own identifier and price: a line of the box or of a file.
struct StockRow {
    Text identifier;
    Text key;
    Text price;
};

// The rows of a batch, one per line of the content.
std::vector<StockRow> StockRows(const StockBatch& batch);

// Appends the rows in one step as AddStock does; with skipDuplicates the rows whose kind is
// not None are left out. kinds holds one kind per row. Returns the number of rows added.
int AddStockRows(RecordList& products, std::span<const StockRow> rows,
                 std::span<const DuplicateKind> kinds, bool skipDuplicates);

}  // namespace qelt
