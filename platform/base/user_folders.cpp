#include "platform/base/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/codepage.h"

namespace qelt::platform {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    if (std::string home = variable("HOME"); !home.empty()) return home;
    // A service or a cron job may run without HOME; the account still has its home folder.
    const passwd* account = ::getpwuid(::getuid());
    return account && account->pw_dir ? std::string(account->pw_dir) : std::string();
}

// Paths are joined as folder + "/" + name, so the root folder becomes the empty text.
std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

std::string userDataFolder(std::string_view program) {
    // The convention counts a relative XDG_DATA_HOME as unset: it would depend on the folder
    // the program happens to be started from.
    std::string base = variable("XDG_DATA_HOME");
    if (base.empty() || base.front() != '/') {
        const std::string home = homeFolder();
        if (home.empty()) return {};
        base = withoutTrailingSlashes(home) + "/.local/share";
    }
    base = withoutTrailingSlashes(std::move(base));
    return utf8ToGbk(base + "/" + std::string(program));
}

}  // namespace qelt::platform
