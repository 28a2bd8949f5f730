// What the clock gives, in the same words on every system: now, the zone's offset, and the
// date of a mail. Only localTimeAt and the clocks themselves differ (clock.cpp, clock_win.cpp).
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/base/clock.h"

namespace qelt::platform {

LocalTime localNow() {
    return localTimeAt(static_cast<std::int64_t>(std::time(nullptr)));
}

int localZoneOffsetMinutes() {
    return localNow().offsetMinutes;
}

std::string rfc5322Date(const LocalTime& when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int weekday = when.weekday >= 0 && when.weekday <= 6 ? when.weekday : 0;
    const int month = when.month >= 1 && when.month <= 12 ? when.month : 1;
    const int offset = std::abs(when.offsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[weekday],
                  when.day, kMonths[month - 1], when.year, when.hour, when.minute, when.second,
                  when.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::string rfc5322Date() {
    return rfc5322Date(localNow());
}

}  // namespace qelt::platform
