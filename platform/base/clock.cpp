#include "platform/base/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qelt::platform {

LocalTime localTimeAt(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (!::localtime_r(&t, &parts)) return {};
    LocalTime when;
    when.year = parts.tm_year + 1900;
    when.month = parts.tm_mon + 1;
    when.day = parts.tm_mday;
    when.hour = parts.tm_hour;
    when.minute = parts.tm_min;
    when.second = parts.tm_sec;
    when.weekday = parts.tm_wday;
    when.offsetMinutes = static_cast<int>(parts.tm_gmtoff / 60);
    return when;
}

}  // namespace qelt::platform
