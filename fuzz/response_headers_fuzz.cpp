// libFuzzer target: a response's raw header block (its Location and Set-Cookie lines), and
// the request header block built from a caller's lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "web/request_headers.h"
#include "web/response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    FuzzedDataProvider input(data, size);
    const Text callerHeaders = input.ConsumeRandomLengthString(256);
    const Text url = input.ConsumeRandomLengthString(64);
    const Text cookies = input.ConsumeRandomLengthString(64);
    const Text block = input.ConsumeRemainingBytesAsString();

    const Text raw = RawHeaderText(block);
    FUZZ_CHECK(raw.size() < 5000 || raw == blankText(5000));
    Text location = "before";
    const Text returned = ReadResponseLines(raw, location);
    // Every piece comes out of one header line.
    FUZZ_CHECK(returned.find("\r\n") == Text::npos && location.find("\r\n") == Text::npos);
    FUZZ_CHECK(returned.size() <= raw.size());
    if (raw.find("Location:") == Text::npos) FUZZ_CHECK(location == "before");

    const Text value = HeaderValue(block);
    FUZZ_CHECK(value.size() <= block.size());
    RequestAgent(callerHeaders);
    const Text sent = CompleteRequestHeaders(callerHeaders, url, cookies);
    FUZZ_CHECK(sent.compare(0, callerHeaders.size(), callerHeaders) == 0);
    return 0;
}
