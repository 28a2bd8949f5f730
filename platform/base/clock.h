#pragma once
// The computer's clock and time zone.

#include <cstdint>
#include <string>

namespace qelt::platform {

// A calendar date and time of day in the local zone, whole seconds: the one date-time type
// of the program, for the texts of the lists (text/) as for the mail's Date line.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int weekday = 0;        // 0 = Sunday
    int offsetMinutes = 0;  // east of UTC: +480 for China
};

// Now, in the local time zone, whole seconds.
LocalTime localNow();
// A moment given as seconds since 1970-01-01 UTC, in the local time zone.
LocalTime localTimeAt(std::int64_t unixSeconds);
// The local zone's offset from UTC now, in minutes east.
int localZoneOffsetMinutes();

// The date-time of a mail's Date line (RFC 5322 3.3), e.g. "Mon, 23 Feb 2015 09:05:07 +0800".
std::string rfc5322Date(const LocalTime& when);
std::string rfc5322Date();

}  // namespace qelt::platform
