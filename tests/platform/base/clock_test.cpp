#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/environment.h"

namespace qelt::platform {
namespace {

// The C runtime's reading of TZ again.
void readTimeZone() {
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
}

// Sets the process's time zone (a POSIX TZ text, no zone database needed; the Microsoft C
// runtime reads the same form) for one test.
class TimeZone {
  public:
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
        test::setVariable("TZ", tz);
        readTimeZone();
    }
    ~TimeZone() {
        if (hadOld_) {
            test::setVariable("TZ", saved_);
        } else {
            test::unsetVariable("TZ");
        }
        readTimeZone();
    }

  private:
    std::string saved_;
    bool hadOld_ = false;
};

constexpr std::int64_t kMonday2015 = 1424653507;  // 2015-02-23 01:05:07 UTC

TEST(Clock, LocalTimeAndOffsetFollowTheZone) {
    struct Case {
        const char* tz;
        int hour;
        int offset;
        const char* date;
    } cases[] = {
        {"CST-8", 9, 480, "Mon, 23 Feb 2015 09:05:07 +0800"},
        {"UTC0", 1, 0, "Mon, 23 Feb 2015 01:05:07 +0000"},
        {"XST+5:30", 19, -330, "Sun, 22 Feb 2015 19:35:07 -0530"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        TimeZone zone(c.tz);
        const LocalTime when = localTimeAt(kMonday2015);
        EXPECT_EQ(when.hour, c.hour);
        EXPECT_EQ(when.offsetMinutes, c.offset);
        EXPECT_EQ(rfc5322Date(when), c.date);
        EXPECT_EQ(localZoneOffsetMinutes(), c.offset);
    }
}

TEST(Clock, NowCarriesTheZoneOffset) {
    TimeZone zone("CST-8");
    EXPECT_GE(localNow().year, 2024);
    EXPECT_EQ(rfc5322Date().substr(rfc5322Date().size() - 5), "+0800");
}

}  // namespace
}  // namespace qelt::platform
