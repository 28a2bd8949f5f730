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

}  // namespace qelt::platform
