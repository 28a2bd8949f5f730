#pragma once
// The date of a sale, read back from the sold list's status column: the sent or the
// being-sent mark (records/list_words.h) and the time as the program writes it
// ("2015年2月23日9时5分", the hour, minutes and seconds left out when they are zero).

#include <optional>
#include <string_view>

namespace qelt {

enum class SaleState { Done, Sending, Unknown };

struct SaleDate {
    int year = 0;
    int month = 0;
    int day = 0;
    // Days since 1970-01-01, for counting back from today.
    int dayNumber = 0;
};

struct SaleStatus {
    SaleState state = SaleState::Unknown;
    // Empty when the time cannot be read or is no calendar date (2月30日).
    std::optional<SaleDate> date;
};

// status is GBK.
SaleStatus ReadSaleStatus(std::string_view status);

// Days since 1970-01-01 of a calendar date; nothing for a date that does not exist.
std::optional<int> DayNumber(int year, int month, int day);

}  // namespace qelt
