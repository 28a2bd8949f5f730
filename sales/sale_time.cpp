#include "sales/sale_time.h"

#include <chrono>

#include "platform/base/codepage.h"
#include "records/list_words.h"

namespace qelt {

namespace {

// Reads 1 to 4 decimal digits at the front of text, then the unit; false when either is
// missing.
bool readNumber(std::string_view& text, std::string_view unit, int& value) {
    std::size_t k = 0;
    value = 0;
    while (k < text.size() && k < 5 && text[k] >= '0' && text[k] <= '9') {
        value = value * 10 + (text[k] - '0');
        ++k;
    }
    if (k == 0 || k > 4) return false;
    if (!text.substr(k).starts_with(unit)) return false;
    text.remove_prefix(k + unit.size());
    return true;
}

}  // namespace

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
    std::string_view rest = read.time;
    int year = 0, month = 0, day = 0;
    if (!readNumber(rest, GBK("年"), year) || !readNumber(rest, GBK("月"), month) ||
        !readNumber(rest, GBK("日"), day))
        return result;
    // The time of day is not needed for a date, but a text that goes on with anything but
    // the program's own hour, minutes and seconds is not the program's time.
    int value = 0;
    if (!rest.empty() && !readNumber(rest, GBK("时"), value)) return result;
    if (!rest.empty() && !readNumber(rest, GBK("分"), value)) return result;
    if (!rest.empty() && !readNumber(rest, GBK("秒"), value)) return result;
    if (!rest.empty()) return result;
    const std::optional<int> number = DayNumber(year, month, day);
    if (!number) return result;
    result.date = SaleDate{year, month, day, *number};
    return result;
}

}  // namespace qelt
