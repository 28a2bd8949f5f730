// libFuzzer target: a line of the cookie jar, the file the shared cookie store is kept in. A
// cookie read from a line must come back from the line written for it: the jar is written
// again whenever a cookie changes.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/http/stored_cookie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt::platform;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::optional<StoredCookie> cookie = parseCookieJarLine(line);
    if (!cookie) return 0;
    FUZZ_CHECK(!cookie->domain.empty() && !cookie->name.empty() && cookie->expires >= 0);
    const std::optional<std::string> written = cookieJarLine(*cookie);
    FUZZ_CHECK(written.has_value());
    FUZZ_CHECK(written->find_first_of("\r\n") == std::string::npos);
    const std::optional<StoredCookie> back = parseCookieJarLine(*written);
    FUZZ_CHECK(back.has_value() && *back == *cookie);
    return 0;
}
