#pragma once
// Which cookies are the seller's sign-in: those that go with the record page's requests and
// with the sign-in page's. A site may sign in on one host and list the records on another
// (auth.alipay.com and lab.alipay.com), and put the sign-in on their common parent domain.

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace qelt {

// The lower-case hosts, without ports, of the two addresses, each once; an address without a
// host gives none. A cookie is the sign-in's when it goes to one of them (cookieGoesTo).
std::vector<std::string> SignInHosts(std::string_view recordPageAddress,
                                     std::string_view signInPageAddress);

// The hosts whose session cookies the cookie jar keeps across restarts, for every front end:
// those of RecordPageAddress and SignInPageAddress with KeepSignIn on, none with it off.
std::vector<std::string> KeptSignInHosts(const Settings& settings);

}  // namespace qelt
