// libFuzzer target: a URL cut into the host, port and object name a request is made of.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    FuzzedDataProvider input(data, size);
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    const int levels = input.ConsumeIntegralInRange(-2, 6);
    const Text url = input.ConsumeRemainingBytesAsString();

    const Text host = UrlHost(url);
    // Lower-cased, and cut before the first "/" and the first ":" (in an ASCII URL: the scan
    // steps over the byte after one of 0x80 or more, which the request then refuses as a
    // host).
    const bool ascii = std::all_of(url.begin(), url.end(), [](char c) { return c >= 0; });
    if (ascii) FUZZ_CHECK(host.find_first_of("/:") == Text::npos);
    FUZZ_CHECK(toLowerCase(host) == host);
    const Text withPort = UrlHost(url, false, true);
    if (ascii) FUZZ_CHECK(withPort.find('/') == Text::npos);
    FUZZ_CHECK(withPort.compare(0, host.size(), host) == 0);
    UrlHost(url, flags & 1, flags & 2, flags & 4 ? std::optional<int>(levels) : std::nullopt);

    const int port = UrlPort(url);
    if (findText(withPort, ":") == -1) FUZZ_CHECK(port == 80 || port == 443);
    const Text path = UrlPath(url);
    FUZZ_CHECK(!path.empty() && path.front() == '/');
    FUZZ_CHECK(path == "/" || url.find(path) != Text::npos);
    return 0;
}
