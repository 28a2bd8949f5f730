// The clock through the Microsoft C runtime: localtime_s has no tm_gmtoff, so the zone's
// offset is the local broken-down time read back as if it were UTC.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/base/clock.h"

namespace qelt::platform {

LocalTime localTimeAt(std::int64_t unixSeconds) {
    const __time64_t t = static_cast<__time64_t>(unixSeconds);
    std::tm parts{};
    if (_localtime64_s(&parts, &t) != 0) return {};
    LocalTime when;
    when.year = parts.tm_year + 1900;
    when.month = parts.tm_mon + 1;
    when.day = parts.tm_mday;
    when.hour = parts.tm_hour;
    when.minute = parts.tm_min;
    when.second = parts.tm_sec;
    when.weekday = parts.tm_wday;
    std::tm local = parts;
    const __time64_t asUtc = _mkgmtime64(&local);
    when.offsetMinutes = asUtc == -1 ? 0 : static_cast<int>((asUtc - t) / 60);
    return when;
}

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
