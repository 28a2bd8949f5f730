#pragma once
// Generated Alipay record pages (GBK), laid out as the service lays out its record list:
// page furniture, a table of rows, and in each row the cells the monitor reads.

#include <optional>
#include <vector>

#include "text/text.h"

namespace qelt::test {

struct PageRow {
    Text tradeNumber;
    Text time;
    Text memo;
    Text amount;
    bool income = true;  // false: money paid out ("amount outlay")
};

// One table row as the page has it.
Text recordRow(const PageRow& row);
// A whole page: head, navigation, the rows in order, the pager with the record total (the
// number of rows unless total gives the pager's text for it).
Text recordPage(const std::vector<PageRow>& rows, const std::optional<Text>& total = {});
// count rows with distinct trade numbers and Chinese memos; about 3 KB of page per row.
std::vector<PageRow> sampleRows(int count);

}  // namespace qelt::test
