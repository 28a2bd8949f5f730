#include "platform/base/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt::platform {

struct DataFolderLock::Handle {
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd;
};

namespace {

std::string systemReason(int error) {
    return utf8ToGbk(std::strerror(error));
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
    path += '/';
    path.append(kDataFolderLockName);
    // Read access is all flock needs: a lock file left from an earlier run in a folder that
    // has since become read-only still locks. Not inherited by the browser's processes: a
    // child that outlived the program would keep the folder locked.
    const int fd = ::open(gbkToUtf8(path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return DataFolderLock(Outcome::Failed, std::move(path), systemReason(errno), {});
    auto handle = std::make_unique<Handle>(fd);
    // flock, not fcntl: an fcntl lock belongs to the process and goes as soon as any of its
    // descriptors of the file is closed; a flock lock belongs to this descriptor alone.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return DataFolderLock(Outcome::Held, std::move(path), {}, std::move(handle));
        }
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return DataFolderLock(Outcome::Refused, std::move(path), {}, {});
        return DataFolderLock(Outcome::Failed, std::move(path), systemReason(errno), {});
    }
}

}  // namespace qelt::platform
