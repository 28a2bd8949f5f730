// The folder's lock on Windows. A folder cannot be locked with LockFileEx, but what the lock on
// the folder guards against on Linux is kept out here by the handles' sharing: the folder is
// held open sharing no deletion, so it cannot be renamed or removed while the program runs,
// and so is the lock file, so that nothing can delete it or move another file over it (the
// second program would then lock that one). The lock itself is a byte-range lock
// (LockFileEx) on the lock file, which the system drops when the holding process ends in any
// way, as flock on Linux.
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "platform/base/windows_paths.h"

namespace qelt::platform {

struct DataFolderLock::Handle {
    explicit Handle(HANDLE h) : folder(h) {}
    ~Handle() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        CloseHandle(folder);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE folder;
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

constexpr DWORD kShareAllButDeletion = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A folder by its name, to look at its owner and set its access list; a link in its place is
// opened as the link.
HANDLE openFolder(const std::wstring& path, DWORD share, bool followLink) {
    return CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL | WRITE_DAC, share, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

// The folders in the folder, as they are (a link is none: it is not followed), by name.
std::vector<std::wstring> foldersIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            names.emplace_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

DataFolderLock::DataFolderLock(Outcome outcome, std::string path, std::string reason,
                               std::unique_ptr<Handle> handle)
    : outcome_(outcome),
      path_(std::move(path)),
      reason_(std::move(reason)),
      handle_(std::move(handle)) {}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept = default;
DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept = default;
DataFolderLock::~DataFolderLock() = default;

DataFolderLock DataFolderLock::TryAcquire(std::string_view folder) {
    std::string path(folder);
    // On a fresh install the folder is made here, the owner's alone: it will hold card keys.
    if (!isFolder(folder) && !createFolders(folder, FileAccess::OwnerOnly)) {
        const DWORD error = GetLastError();
        return DataFolderLock(Outcome::Failed, std::move(path), windows::systemReason(error), {});
    }
    // The folder may be a link to one (a data folder on another disk): that is followed. Not
    // inherited (the handles never are here): a child that outlived the program would keep
    // the folder held.
    const std::wstring wide = windows::widePath(path);
    const HANDLE folderHandle = openFolder(wide, kShareAllButDeletion, true);
    if (folderHandle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Another program holding it shares no deletion, which this open does not ask for:
        // a sharing violation is some other program's (a backup, a search indexer) holding it.
        return DataFolderLock(Outcome::Failed, std::move(path), windows::systemReason(error), {});
    }
    auto handle = std::make_unique<Handle>(folderHandle);
    // Before anything of it is changed, the lock included: refused, it stays as it was.
    if (std::string problem = windows::otherAccountProblem(folderHandle); !problem.empty()) {
        return DataFolderLock(Outcome::NotOwned, std::move(path), std::move(problem), {});
    }
    const std::vector<std::wstring> inner = foldersIn(wide);
    for (const std::wstring& name : inner) {
        const HANDLE each = openFolder(wide + L"\\" + name, windows::kShareAll, false);
        if (each == INVALID_HANDLE_VALUE) continue;
        std::string problem = windows::otherAccountProblem(each);
        CloseHandle(each);
        if (!problem.empty()) {
            return DataFolderLock(Outcome::NotOwned, path + "/" + windows::gbkPath(name),
                                  std::move(problem), {});
        }
    }
    path += '/';
    path.append(kDataFolderLockName);
    // Read access is all the lock needs, so a lock file in a folder that has become read-only
    // still locks. Never through a link in its place: what opens is the name itself, refused
    // unless it is a file of the account's.
    windows::OwnerOnlySecurity security(false);
    const HANDLE file = CreateFileW(windows::widePath(path).c_str(), GENERIC_READ,
                                    kShareAllButDeletion, security.attributes(), OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return DataFolderLock(Outcome::Failed, std::move(path), windows::systemReason(error), {});
    }
    handle->file = file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return DataFolderLock(Outcome::Failed, std::move(path),
                              utf8ToGbk("不是本程序的锁文件（一个链接、文件夹或设备）"), {});
    }
    if (std::string problem = windows::otherAccountProblem(file); !problem.empty()) {
        return DataFolderLock(Outcome::Failed, std::move(path), std::move(problem), {});
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return DataFolderLock(Outcome::Refused, std::move(path), {}, {});
        }
        return DataFolderLock(Outcome::Failed, std::move(path), windows::systemReason(error), {});
    }
    // Owner-only, the folder and each folder in it: one made open to others before the
    // program first ran, or by another tool, would let other accounts plant files in it.
    if (!windows::isOwnerOnly(windows::gbkPath(wide))) {
        windows::restrictToOwner(folderHandle, true);
    }
    for (const std::wstring& name : inner) {
        const std::wstring each = wide + L"\\" + name;
        if (windows::isOwnerOnly(windows::gbkPath(each))) continue;
        const HANDLE opened = openFolder(each, windows::kShareAll, false);
        if (opened == INVALID_HANDLE_VALUE) continue;
        windows::restrictToOwner(opened, true);
        CloseHandle(opened);
    }
    return DataFolderLock(Outcome::Held, std::move(path), {}, std::move(handle));
}

}  // namespace qelt::platform
