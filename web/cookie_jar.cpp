#include "web/cookie_jar.h"

#include <utility>

#include "web/sign_in_hosts.h"

namespace qelt {

OpenedCookieJar OpenCookieJar(const Text& dataFolder, const Settings& settings,
                              platform::CookieStore::JarFailureReport tellNotWritten) {
    OpenedCookieJar jar;
    jar.path = dataFolder + "/" + Text(platform::kCookieJarName);
    platform::CookieStore& cookies = platform::CookieStore::instance();
    // Before the load, which may write the jar already.
    cookies.setJarFailureReport(std::move(tellNotWritten));
    jar.read = cookies.load(jar.path, KeptSignInHosts(settings));
    return jar;
}

}  // namespace qelt
