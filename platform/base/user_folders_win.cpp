// An installed program keeps each user's files in the user's local application data folder
// (%LOCALAPPDATA%, not the roaming profile: the lists and the ledger belong to this computer).
#include "platform/base/user_folders.h"
#include "platform/base/windows_paths.h"

// After windows.h, which it needs.
#include <shlobj.h>

namespace qelt::platform {

std::string userDataFolder(std::string_view program) {
    std::wstring base;
    wchar_t* known = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK &&
        known) {
        base = known;
    }
    CoTaskMemFree(known);
    if (base.empty()) {
        wchar_t value[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
        if (n > 0 && n < MAX_PATH) base.assign(value, n);
    }
    if (base.empty()) return {};
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    return windows::gbkPath(base) + "/" + std::string(program);
}

}  // namespace qelt::platform
