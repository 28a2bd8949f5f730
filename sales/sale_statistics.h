#pragma once
// The figures of the "销售统计" view, from the rows of the sold list and the product list.
// A sale is a sold row whose status is the sent mark and a time; a row still being sent is
// counted apart (its mail may not have gone out), and so is a row whose time or amount cannot
// be read: such rows are in no sum, since any figure for them would be a guess.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/base/clock.h"
#include "records/record_list.h"
#include "text/text.h"

namespace qelt {

struct SalesTotal {
    int count = 0;
    std::int64_t cents = 0;
};

struct DaySales {
    int year = 0;
    int month = 0;
    int day = 0;
    SalesTotal total;
};

struct IdentifierSales {
    Text identifier;
    SalesTotal sold;
    int inStock = 0;
};

inline constexpr int kStatisticsDays = 30;

struct SaleStatistics {
    // The last 30 days, the oldest first and today last.
    std::array<DaySales, kStatisticsDays> days;
    SalesTotal today;
    SalesTotal thisMonth;
    SalesTotal all;
    // Every identifier sold or in stock, in the byte order of the identifiers.
    std::vector<IdentifierSales> identifiers;
    int sending = 0;
    // Status with neither mark, a time that is no date, or an amount that is no amount.
    int unreadable = 0;
};

SaleStatistics ComputeSaleStatistics(const RecordList& sold, const RecordList& products,
                                     const platform::LocalTime& today);

}  // namespace qelt
