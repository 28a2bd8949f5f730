#pragma once
// What an add of card keys should tell beside "添加成功": rows that no payment can ever take.
// A payment takes a key when the memo's identifier equals the row's and the amount, as the
// record page prints it ("0.01", "1,200.00"), equals the row's price as text: a row without an
// identifier, or with a price written otherwise ("1", "0.1", "¥5", " 0.01"), waits forever
// and every payment for it becomes 无此商品 or 金额不符.

#include <span>

#include "records/record_list.h"
#include "stock/add_stock.h"
#include "text/text.h"

namespace qelt {

// Whether the text is an amount as the record page prints one: digits (a comma between each
// three of them allowed), a point and two decimals.
bool IsRecordPageAmount(std::string_view price);

// The lines to add to the add's message (GBK, each starting with "\r\n"); empty when every row
// can be served.
Text StockAddNotes(std::span<const StockRow> rows);
// The same for count rows of the product list from first on: the rows an import added.
Text StockAddNotes(const RecordList& products, int first, int count);

}  // namespace qelt
