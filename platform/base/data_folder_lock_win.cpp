// The folder's lock as a byte-range lock (LockFileEx) on the lock file: the system drops it
// when the holding process ends in any way, as flock on Linux.
#include <utility>

#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "platform/base/windows_paths.h"

namespace qelt::platform {

struct DataFolderLock::Handle {
    explicit Handle(HANDLE h) : file(h) {}
    ~Handle() { CloseHandle(file); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE file;
};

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
    path += '/';
    path.append(kDataFolderLockName);
    // Read access is all the lock needs, so a lock file in a folder that has become read-only
    // still locks. The handle is not inherited (bInheritHandle FALSE): a child that outlived
    // the program would keep the folder locked.
    windows::OwnerOnlySecurity security(false);
    const HANDLE file =
        CreateFileW(windows::widePath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.attributes(),
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return DataFolderLock(Outcome::Failed, std::move(path), windows::systemReason(error), {});
    }
    auto handle = std::make_unique<Handle>(file);
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole)) {
        return DataFolderLock(Outcome::Held, std::move(path), {}, std::move(handle));
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return DataFolderLock(Outcome::Refused, std::move(path), {}, {});
    }
    return DataFolderLock(Outcome::Failed, std::move(path), windows::systemReason(error), {});
}

}  // namespace qelt::platform
