#include "platform/base/shared_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/codepage.h"

namespace qelt::platform {

namespace {

class LockedFile {
  public:
    explicit LockedFile(int fd) : fd_(fd) {}
    ~LockedFile() {
        if (fd_ >= 0) ::close(fd_);  // also lets go of the lock
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool readAt(int fd, std::uint64_t from, std::uint64_t to, std::string& out) {
    out.resize(static_cast<std::size_t>(to - from));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(from + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool appendUnderLock(std::string_view path, std::uint64_t& knownLength,
                     const std::function<std::string(std::string_view appendedByOthers)>& decide) {
    if (path.empty()) return false;
    const std::string target = gbkToUtf8(path);
    const bool existed = ::access(target.c_str(), F_OK) == 0;
    LockedFile fd(
        ::open(target.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return false;
    int locked;
    do {
        locked = ::flock(fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return false;
    struct stat info {};
    // Only the account's own regular file, as every file call of the data folder.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    const auto length = static_cast<std::uint64_t>(info.st_size);
    std::string others;
    // A file shorter than what was read of it was replaced or cut by somebody else: nothing
    // of it can be trusted to follow on from here.
    if (length < knownLength || !readAt(fd.get(), knownLength, length, others)) return false;
    const std::string bytes = decide(others);
    if (!bytes.empty()) {
        // fdatasync is enough: the length is part of the data it syncs.
        if (!writeAll(fd.get(), bytes) || ::fdatasync(fd.get()) != 0) {
            // A piece of an entry left behind would stand before whatever is appended next.
            if (::ftruncate(fd.get(), info.st_size) == 0) ::fdatasync(fd.get());
            return false;
        }
        if (!existed) {
            // A new file's name must be durable as well as its bytes.
            const std::string parent = target.substr(0, target.find_last_of('/') + 1);
            const int dir =
                ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
    }
    knownLength = length + bytes.size();
    return true;
}

}  // namespace qelt::platform
