#pragma once
// What the seller is told about an add or an import that met card keys already there (GBK).
// An add that meets none is told "添加成功" alone, as it always was.

#include <span>

#include "records/record_file.h"
#include "stock/add_stock.h"
#include "stock/duplicate_keys.h"
#include "stock/stock_import.h"
#include "text/text.h"

namespace qelt {

// "有 3 个卡密已存在：库存中已有 1 个，已售出 1 个，本批内重复 1 个。\r\n是否跳过这些卡密？…"
Text DuplicateQuestion(const DuplicateCounts& counts);

// "添加成功" when nothing was a duplicate; otherwise it says how many were added and how many
// skipped, or kept.
Text AddResult(int added, const DuplicateCounts& counts, bool skipped);

// The import's: the file's encoding, the keys added, skipped or kept, the rows not read.
Text ImportResult(const StockImportSummary& import, int added, bool skipped);

// Why nothing is added: the cell of that line (0: the box's identifier or price, for every
// line) holds what the product list's file cannot, and so do `more` other rows.
// "未添加卡密：第 3 行的卡密含有空字符（NUL），商品列表文件存不下。请改正后再添加。"
Text UnholdableRowMessage(int line, int column, CellFault fault, int more);
// The first row of the batch that the list cannot hold, told as UnholdableRowMessage; empty
// when the list holds every row. Rows are numbered from 1.
Text UnholdableRowsMessage(std::span<const StockRow> rows);
// Memory ran out while the keys were read or added.
Text OutOfMemoryMessage(int added);

}  // namespace qelt
