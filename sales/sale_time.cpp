#include "sales/sale_time.h"

#include <chrono>

#include "records/list_words.h"
#include "text/text.h"

namespace qelt {

std::optional<int> DayNumber(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    return static_cast<int>(sys_days{date}.time_since_epoch().count());
}

SaleStatus ReadSaleStatus(std::string_view status) {
    SaleStatus result;
    const SoldStatus read = ReadSoldStatus(status);
    if (read.state == SoldState::Unknown) return result;
    result.state = read.state == SoldState::Sent ? SaleState::Done : SaleState::Sending;
    // The time of day is not needed for a date, but a text that goes on with anything but
    // the program's own hour, minutes and seconds is not the program's time.
    const std::optional<platform::LocalTime> when = timeFromText(read.time);
    if (!when) return result;
    const std::optional<int> number = DayNumber(when->year, when->month, when->day);
    if (!number) return result;
    result.date = SaleDate{when->year, when->month, when->day, *number};
    return result;
}

}  // namespace qelt
