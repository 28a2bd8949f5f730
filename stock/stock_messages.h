#pragma once
// What the seller is told about an add or an import that met card keys already there (GBK).
// An add that meets none is told "添加成功" alone, as it always was.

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
Text ImportResult(const StockImport& import, int added, bool skipped);

}  // namespace qelt
