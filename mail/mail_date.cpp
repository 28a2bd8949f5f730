#include "mail/mail_date.h"

#include <cstdio>
#include <cstdlib>

namespace qelt {

Text formatMailDate(const platform::LocalTime& when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int offset = std::abs(when.offsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kDays[((when.weekday % 7) + 7) % 7], when.day,
                  kMonths[((when.month - 1) % 12 + 12) % 12], when.year, when.hour, when.minute,
                  when.second, when.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

}  // namespace qelt
