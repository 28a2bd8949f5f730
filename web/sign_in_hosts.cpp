#include "web/sign_in_hosts.h"

#include <algorithm>

#include "web/url.h"

namespace qelt {

std::vector<std::string> SignInHosts(std::string_view recordPageAddress,
                                     std::string_view signInPageAddress) {
    std::vector<std::string> hosts;
    for (std::string_view address : {recordPageAddress, signInPageAddress}) {
        std::string host = UrlHost(address);
        if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
            hosts.push_back(std::move(host));
        }
    }
    return hosts;
}

std::vector<std::string> KeptSignInHosts(const Settings& settings) {
    if (settings.IntValue("KeepSignIn") == 0) return {};
    return SignInHosts(settings.Value("RecordPageAddress"), settings.Value("SignInPageAddress"));
}

}  // namespace qelt
