#include "headless/service_log.h"

#include <cstdio>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"

namespace qelt {

void LogLine(std::string_view utf8) {
    const platform::LocalTime now = platform::localNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    std::string line = stamp;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            if (i + 1 < utf8.size()) line += " / ";
        } else {
            line += c;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void LogGbk(std::string_view gbk) {
    LogLine(platform::gbkToUtf8(gbk));
}

}  // namespace qelt
