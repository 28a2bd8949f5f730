#include "platform/base/data_folder_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt::platform {

struct DataFolderLock::Handle {
    explicit Handle(int descriptor) : folder(descriptor) {}
    ~Handle() {
        if (file >= 0) ::close(file);
        ::close(folder);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int folder;
    int file = -1;
};

namespace {

std::string systemReason(int error) {
    return utf8ToGbk(std::strerror(error));
}

// flock without waiting: 0 when held, EWOULDBLOCK when another holds it, else the error.
int lockNow(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// The folders in the folder, as they are (a link is none: it is not followed).
template <typename Each>
void eachFolderIn(int folder, const Each& each) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            each(std::string(name), info);
        }
    }
    ::closedir(entries);
}

// The first folder in the folder that another account owns.
std::optional<std::pair<std::string, std::string>> otherAccountsFolder(int folder) {
    std::optional<std::pair<std::string, std::string>> found;
    eachFolderIn(folder, [&](const std::string& name, const struct stat& info) {
        std::string problem = otherAccountProblem(info.st_uid);
        if (!found && !problem.empty()) found.emplace(name, std::move(problem));
    });
    return found;
}

// Owner-only, the folder and each folder in it: one made 0777 before the program first ran,
// or by another tool, would let other accounts rename and plant files in it.
void makeOwnerOnly(int folder) {
    struct stat info {};
    if (::fstat(folder, &info) == 0 && (info.st_mode & 07777) != 0700) ::fchmod(folder, 0700);
    eachFolderIn(folder, [folder](const std::string& name, const struct stat& inner) {
        if ((inner.st_mode & 07777) == 0700) return;
        const int fd =
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        ::fchmod(fd, 0700);
        ::close(fd);
    });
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
        const int error = errno;
        return DataFolderLock(Outcome::Failed, std::move(path), systemReason(error), {});
    }
    // Read access is all flock needs. Not inherited by the browser's processes: a child that
    // outlived the program would keep the folder locked. The folder may be a link to one
    // (a data folder on another disk): that is followed.
    const int fd = ::open(gbkToUtf8(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DataFolderLock(Outcome::Failed, std::move(path), systemReason(errno), {});
    auto handle = std::make_unique<Handle>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return DataFolderLock(Outcome::Failed, std::move(path), systemReason(errno), {});
    }
    // Before anything of it is changed, the lock included: refused, it stays as it was.
    if (std::string problem = otherAccountProblem(info.st_uid); !problem.empty()) {
        return DataFolderLock(Outcome::NotOwned, std::move(path), std::move(problem), {});
    }
    if (auto other = otherAccountsFolder(fd)) {
        return DataFolderLock(Outcome::NotOwned, path + "/" + utf8ToGbk(other->first),
                              std::move(other->second), {});
    }
    path += '/';
    path.append(kDataFolderLockName);
    // flock, not fcntl: an fcntl lock belongs to the process and goes as soon as any of its
    // descriptors of the folder is closed (each save opens it to sync); a flock lock belongs
    // to this descriptor alone.
    if (const int error = lockNow(fd); error != 0) {
        if (error == EWOULDBLOCK) return DataFolderLock(Outcome::Refused, std::move(path), {}, {});
        return DataFolderLock(Outcome::Failed, std::move(path), systemReason(error), {});
    }
    // The lock file of earlier versions, held as they hold it. Never through a link nor on
    // anything but a file of the account's: whatever stands under its name, the folder's
    // lock is the one that counts.
    const int file = ::openat(fd, std::string(kDataFolderLockName).c_str(),
                              O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (file >= 0) {
        struct stat fileInfo {};
        if (::fstat(file, &fileInfo) == 0 && S_ISREG(fileInfo.st_mode) &&
            fileInfo.st_uid == info.st_uid) {
            handle->file = file;
            if (lockNow(file) == EWOULDBLOCK) {
                return DataFolderLock(Outcome::Refused, std::move(path), {}, {});
            }
        } else {
            ::close(file);
        }
    }
    makeOwnerOnly(fd);
    return DataFolderLock(Outcome::Held, std::move(path), {}, std::move(handle));
}

}  // namespace qelt::platform
