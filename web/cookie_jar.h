#pragma once
// The cookie jar of the data folder, opened alike by every front end: the window and the
// service must keep the same sign-in, or the one started second signs the seller out of both
// (the store rewrites the jar at once, without the session cookies it was not told to keep).

#include "platform/http/cookie_store.h"
#include "settings/settings.h"
#include "text/text.h"

namespace qelt {

struct OpenedCookieJar {
    Text path;          // GBK, for the seller's messages
    bool read = false;  // false: the jar exists but cannot be read, and is not written this run
};

// Loads the process's cookie store from cookies.txt in dataFolder, keeping the session
// cookies of the sign-in as KeepSignIn says (KeptSignInHosts); tellNotWritten is told when a
// later write of the jar fails (CookieStore::setJarFailureReport).
OpenedCookieJar OpenCookieJar(const Text& dataFolder, const Settings& settings,
                              platform::CookieStore::JarFailureReport tellNotWritten);

}  // namespace qelt
