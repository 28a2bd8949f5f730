#include "sales/sale_statistics.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>

#include "records/record_columns.h"
#include "sales/sale_amount.h"
#include "sales/sale_time.h"

namespace qelt {

namespace {

void add(SalesTotal& total, std::int64_t cents) {
    ++total.count;
    total.cents += cents;
}

}  // namespace

SaleStatistics ComputeSaleStatistics(const RecordList& sold, const RecordList& products,
                                     const platform::LocalTime& today) {
    SaleStatistics stats;
    const int todayNumber = DayNumber(today.year, today.month, today.day).value_or(0);
    for (int k = 0; k < kStatisticsDays; ++k) {
        DaySales& day = stats.days[static_cast<std::size_t>(k)];
        using namespace std::chrono;
        const year_month_day date{sys_days{days{todayNumber - (kStatisticsDays - 1) + k}}};
        day.year = static_cast<int>(date.year());
        day.month = static_cast<int>(static_cast<unsigned>(date.month()));
        day.day = static_cast<int>(static_cast<unsigned>(date.day()));
    }

    // The views stay valid: neither list changes while this runs on the window's thread.
    std::unordered_map<std::string_view, IdentifierSales> byIdentifier;
    for (int r = 0; r < sold.RowCount(); ++r) {
        const SaleStatus status = ReadSaleStatus(sold.ReadCell(r, SoldColumn::Status));
        if (status.state == SaleState::Sending && status.date) {
            ++stats.sending;
            continue;
        }
        const std::optional<std::int64_t> cents =
            AmountInCents(sold.ReadCell(r, SoldColumn::Amount));
        if (status.state != SaleState::Done || !status.date || !cents) {
            ++stats.unreadable;
            continue;
        }
        add(stats.all, *cents);
        add(byIdentifier[sold.ReadCell(r, SoldColumn::Identifier)].sold, *cents);
        const SaleDate& date = *status.date;
        const int back = todayNumber - date.dayNumber;
        if (back >= 0 && back < kStatisticsDays)
            add(stats.days[static_cast<std::size_t>(kStatisticsDays - 1 - back)].total, *cents);
        if (back == 0) add(stats.today, *cents);
        if (date.year == today.year && date.month == today.month) add(stats.thisMonth, *cents);
    }
    for (int r = 0; r < products.RowCount(); ++r)
        ++byIdentifier[products.ReadCell(r, ProductColumn::Identifier)].inStock;

    stats.identifiers.reserve(byIdentifier.size());
    for (auto& [identifier, sales] : byIdentifier) {
        sales.identifier = Text(identifier);
        stats.identifiers.push_back(std::move(sales));
    }
    std::sort(stats.identifiers.begin(), stats.identifiers.end(),
              [](const IdentifierSales& a, const IdentifierSales& b) {
                  return compareText(a.identifier, b.identifier) < 0;
              });
    return stats;
}

}  // namespace qelt
