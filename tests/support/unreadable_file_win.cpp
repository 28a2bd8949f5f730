// Windows' own forms of a file that exists but that no read gets whole, which stop an
// administrator as well:
//   "no_permission"  another handle holds the file open and shares nothing with anyone, as
//                    a program that has it open does (the open fails: a sharing violation);
//   "read_error"     another handle holds an exclusive lock on its bytes: it opens, and the
//                    first read fails (a lock violation), as a failing disk's read does.
// A link to itself ("link_loop") needs a privilege plain users lack on Windows: not a way there.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/base/windows_paths.h"
#include "tests/support/unreadable_file.h"

namespace qelt::test {

namespace {

// The holding handle of each file made here (the class keeps no system handle of its own).
std::mutex holdersMutex;
std::map<std::string, HANDLE> holders;

std::wstring wide(const std::string& path) {
    return platform::windows::widePath(path);
}

bool readable(const std::string& path) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &n, nullptr) != 0) && n > 0) {
    }
    CloseHandle(h);
    return ok;
}

}  // namespace

std::vector<std::string> UnreadableFile::Ways() {
    return {"no_permission", "read_error"};
}

UnreadableFile::UnreadableFile(std::string path, std::string way, const std::string& content)
    : path_(std::move(path)), way_(std::move(way)), content_(content) {
    DeleteFileW(wide(path_).c_str());
    std::ofstream(std::filesystem::path(wide(path_)), std::ios::binary) << content_;
    const bool exclusive = way_ == "no_permission";
    if (!exclusive && way_ != "read_error") return;
    const HANDLE h =
        CreateFileW(wide(path_).c_str(), GENERIC_READ,
                    exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole{};
    ready_ = exclusive || LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                     MAXDWORD, MAXDWORD, &whole);
    {
        std::lock_guard guard(holdersMutex);
        holders[path_] = h;
    }
    // Whatever the way, a plain read must fail now.
    if (ready_) ready_ = !readable(path_);
}

UnreadableFile::~UnreadableFile() {
    {
        std::lock_guard guard(holdersMutex);
        if (auto found = holders.find(path_); found != holders.end()) {
            CloseHandle(found->second);
            holders.erase(found);
        }
    }
    DeleteFileW(wide(path_).c_str());
}

void UnreadableFile::StopActingAsNobody() {
    actingAsNobody_ = false;
}

// Read through the holding handle, the one that still can.
bool UnreadableFile::Untouched() const {
    std::lock_guard guard(holdersMutex);
    const auto found = holders.find(path_);
    if (found == holders.end()) return false;
    const HANDLE h = found->second;
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
    std::string read;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        read.append(buffer, n);
    return read == content_;
}

}  // namespace qelt::test
