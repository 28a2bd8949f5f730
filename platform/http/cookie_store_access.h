#pragma once
// The HTTP client's side of the cookie store: attaching an exchange to the store and
// reporting that an exchange has ended.

#include <curl/curl.h>

#include "platform/http/cookie_store.h"

namespace qelt::platform {

struct CookieStoreAccess {
    // The exchange sends the store's cookies and keeps the ones its responses set.
    static void attach(CookieStore& store, CURL* exchange);
    // After an attached exchange: the store takes in what it changed and tells its listeners.
    static void exchangeEnded(CookieStore& store);
};

}  // namespace qelt::platform
