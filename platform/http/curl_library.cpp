#include "platform/http/curl_library.h"

#include <curl/curl.h>

#include <mutex>

namespace qelt::platform {

void ensureCurlReady() {
    // curl_global_init is not safe to run twice at once; it is never undone, since handles
    // may live until the very end of the process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace qelt::platform
