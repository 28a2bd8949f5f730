#include "platform/base/user_folders.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/base/windows_paths.h"
// After windows.h, which it needs.
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/codepage.h"

namespace qelt::platform {
namespace {

#ifdef _WIN32
std::wstring knownFolder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    std::wstring found;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path) found = path;
    CoTaskMemFree(path);
    return found;
}

// An installed program keeps each user's files in the local application data folder, with
// "/" as the program joins its paths and no separator at its end; not the roaming profile,
// which a domain copies from computer to computer.
TEST(UserFoldersTest, DataFolderIsTheUsersLocalApplicationData) {
    const std::wstring local = knownFolder(FOLDERID_LocalAppData);
    ASSERT_FALSE(local.empty());
    const std::string folder = userDataFolder("qelt");
    EXPECT_EQ(folder, windows::gbkPath(local) + "/qelt");
    EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
    EXPECT_NE(folder, windows::gbkPath(knownFolder(FOLDERID_RoamingAppData)) + "/qelt");
    EXPECT_EQ(userDataFolder(GBK("卖家工具")), windows::gbkPath(local) + GBK("/卖家工具"));
}
#else

// Sets or unsets one variable for the test's length and puts the old value back.
class Variable {
  public:
    Variable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Variable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string accountHome() {
    const passwd* account = ::getpwuid(::getuid());
    return account && account->pw_dir ? account->pw_dir : "";
}

TEST(UserFoldersTest, DataFolderFollowsTheDesktopConvention) {
    const std::optional<std::string> unset;
    struct Case {
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {
        {"/srv/xdg", "/home/seller", "/srv/xdg/qelt"},
        {"/srv/xdg/", "/home/seller", "/srv/xdg/qelt"},
        {unset, "/home/seller", "/home/seller/.local/share/qelt"},
        {"", "/home/seller/", "/home/seller/.local/share/qelt"},
        // A relative XDG_DATA_HOME would depend on where the program was started from.
        {"relative/share", "/home/seller", "/home/seller/.local/share/qelt"},
        {"/", "/home/seller", "/qelt"},
        {unset, "/", "/.local/share/qelt"},
        {unset, "/home/卖家", "/home/卖家/.local/share/qelt"},
        // Without HOME (a service, a cron job) the account's own home folder is used.
        {unset, unset, accountHome() + "/.local/share/qelt"},
        {unset, "", accountHome() + "/.local/share/qelt"},
    };
    for (const Case& c : cases) {
        Variable xdg("XDG_DATA_HOME", c.xdgDataHome);
        Variable home("HOME", c.home);
        EXPECT_EQ(userDataFolder("qelt"), utf8ToGbk(c.expected))
            << "XDG_DATA_HOME=" << c.xdgDataHome.value_or("(unset)")
            << " HOME=" << c.home.value_or("(unset)");
    }
}
#endif

}  // namespace
}  // namespace qelt::platform
