#include "platform/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/base/codepage.h"

namespace qelt::platform {

namespace {

std::string nativePath(std::string_view gbkPath) {
    return gbkToUtf8(gbkPath);
}

// The names of a folder's entries as the system has them, "." and ".." left out.
std::vector<std::string> nativeEntries(const std::string& nativeFolder) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(nativeFolder.c_str());
    if (!folder) return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return names;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // A failing close can be the first report of a failed write (NFS, quota).
    bool close() {
        if (fd_ < 0) return true;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        close();
        fd_ = fd;
    }

  private:
    int fd_;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string nativeParent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The temporary file of a replace: the target's name, the marker, and the part mkostemp makes
// unique.
constexpr std::string_view kTemporaryMarker = ".tmp-";
constexpr std::string_view kTemporaryUniquePart = "XXXXXX";

// The mode a new file gets from open(..., 0666): the umask applied.
mode_t defaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string systemReason(int error) {
    return utf8ToGbk(std::strerror(error));
}

// Why what an open found is not one of the program's own files; empty when it is.
std::string refusedReason(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return utf8ToGbk("是一个链接，本程序不经链接打开自己的文件");
    if (S_ISDIR(info.st_mode)) return utf8ToGbk("是一个文件夹，不是文件");
    if (S_ISFIFO(info.st_mode)) return utf8ToGbk("是一个命名管道，不是普通文件");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return utf8ToGbk("是一个设备，不是普通文件");
    }
    if (!S_ISREG(info.st_mode)) return utf8ToGbk("不是普通文件");
    return otherAccountProblem(info.st_uid);
}

// Opens one of the program's own files: never through a link in its place, never waiting
// (a pipe's open waits for a writer), and only a regular file of the account. The
// descriptor is not ok when refused, with why in reason; error is the open's errno then, 0
// when the open went through and what it found was refused.
struct OwnFile {
    Descriptor fd{-1};
    struct stat info {};
    int error = 0;
    std::string reason;
};

void openOwnFile(OwnFile& file, const std::string& native, int flags, mode_t mode = 0) {
    const int fd =
        ::open(native.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        file.error = errno;
        // A link in the file's place (ELOOP with O_NOFOLLOW), or a pipe no one reads (ENXIO),
        // is told as what it is, not in the system's words for the failed open.
        struct stat info {};
        if (file.error != ENOENT && ::lstat(native.c_str(), &info) == 0) {
            file.reason = refusedReason(info);
        }
        if (file.reason.empty()) file.reason = systemReason(file.error);
        return;
    }
    Descriptor opened(fd);
    if (::fstat(fd, &file.info) != 0) {
        file.reason = systemReason(errno);
        return;
    }
    file.reason = refusedReason(file.info);
    if (!file.reason.empty()) return;
    // The rest of the file's use blocks as usual (a regular file never waits anyway).
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    file.fd.reset(opened.release());
}

// Reads the open file to its end into result (Read), or leaves it Unreadable.
void readOpened(int fd, const struct stat& info, std::size_t sizeLimit, FileContent& result) {
    if (S_ISDIR(info.st_mode)) return;
    if (sizeLimit != 0 && info.st_size > static_cast<off_t>(sizeLimit)) {
        result.reason = utf8ToGbk("超过 " + std::to_string(sizeLimit) + " 字节");
        return;
    }
    std::vector<char>& content = result.bytes;
    if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The part before the error is no file: taken for the whole, it would be saved
            // over the rest.
            result.reason = systemReason(errno);
            content = {};
            return;
        }
        if (n == 0) break;
        content.insert(content.end(), buffer, buffer + n);
        // A file that grows while it is read is held to the same bound.
        if (sizeLimit != 0 && content.size() > sizeLimit) {
            result.reason = utf8ToGbk("超过 " + std::to_string(sizeLimit) + " 字节");
            content = {};
            return;
        }
    }
    result.state = FileContent::State::Read;
}

}  // namespace

FileContent readFileContent(std::string_view path, std::size_t sizeLimit) {
    FileContent result;
    if (path.empty()) return result;
    result.state = FileContent::State::Unreadable;
    OwnFile file;
    openOwnFile(file, nativePath(path), O_RDONLY);
    if (!file.fd.ok()) {
        // Anything but a name that is not there, or cannot be there (a file in place of a
        // folder on the way), means a file may be there whose content is unknown: no
        // permission, a link, an I/O error.
        if (file.error == ENOENT || file.error == ENOTDIR) {
            result.state = FileContent::State::Missing;
        } else {
            result.reason = std::move(file.reason);
        }
        return result;
    }
    readOpened(file.fd.get(), file.info, sizeLimit, result);
    return result;
}

FileContent readChosenFile(std::string_view path) {
    FileContent result;
    if (path.empty()) return result;
    result.state = FileContent::State::Unreadable;
    Descriptor fd(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            result.state = FileContent::State::Missing;
        } else {
            result.reason = systemReason(errno);
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.reason = systemReason(errno);
        return result;
    }
    if (S_ISDIR(info.st_mode)) {
        result.reason = refusedReason(info);
        return result;
    }
    readOpened(fd.get(), info, 0, result);
    return result;
}

namespace {

// The account's name and number ("nobody（用户号 65534）"), UTF-8.
std::string accountName(uid_t user) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    const std::string number = "用户号 " + std::to_string(user);
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) != 0 || !found) return number;
    return std::string(found->pw_name) + "（" + number + "）";
}

}  // namespace

std::string otherAccountProblem(unsigned owner) {
    const uid_t self = ::geteuid();
    if (owner == self) return {};
    return utf8ToGbk("属于另一个账户 " + accountName(owner) + "，而本程序以账户 " +
                     accountName(self) + "运行");
}

std::string ownFolderProblem(std::string_view path) {
    struct stat info {};
    if (path.empty() || ::lstat(nativePath(path).c_str(), &info) != 0) {
        return systemReason(path.empty() ? ENOENT : errno);
    }
    if (S_ISLNK(info.st_mode)) return utf8ToGbk("是一个链接，本程序不经链接使用自己的文件夹");
    if (!S_ISDIR(info.st_mode)) return utf8ToGbk("不是文件夹");
    return otherAccountProblem(info.st_uid);
}

std::string dataFileProblem(std::string_view path) {
    struct stat info {};
    if (path.empty() || ::lstat(nativePath(path).c_str(), &info) != 0) return {};
    return refusedReason(info);
}

std::optional<std::vector<char>> readWholeFile(std::string_view path) {
    FileContent content = readFileContent(path);
    if (content.state != FileContent::State::Read) return std::nullopt;
    return std::move(content.bytes);
}

bool replaceFile(std::string_view path, std::span<const std::string_view> pieces,
                 FileAccess access) {
    return replaceFileWith(
        path,
        [&](const PieceSink& put) {
            for (std::string_view piece : pieces) {
                if (!put(piece)) return false;
            }
            return true;
        },
        access);
}

bool replaceFileWith(std::string_view path,
                     const std::function<bool(const PieceSink& put)>& produce, FileAccess access) {
    if (path.empty()) return false;
    const std::string target = nativePath(path);
    const std::string folder = nativeParent(target);

    mode_t mode = defaultMode();
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0) {
        // Not replaced: a read of it was refused, so whatever is there has not been read.
        if (!S_ISREG(old.st_mode)) return false;
        // Another account's mode is no mode of the program's files.
        if (old.st_uid == ::geteuid()) mode = old.st_mode & 07777;
    }
    if (access == FileAccess::OwnerOnly) mode = 0600;

    std::string temporary = target;
    temporary.append(kTemporaryMarker).append(kTemporaryUniquePart);
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.ok()) return false;
    bool ok = ::fchmod(fd.get(), mode) == 0;
    // A failed write fails the replace whatever the producer makes of it.
    bool written = true;
    const auto put = [&](std::string_view piece) {
        return written = written && writeAll(fd.get(), piece);
    };
    ok = ok && produce(put) && written;
    // The data must be on the disk before the rename makes it the file.
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself durable. The new file is in place already, so a folder that
    // cannot be synced (some file systems refuse) does not turn the save into a failure.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.get());
    return true;
}

bool replaceFile(std::string_view path, std::string_view content, FileAccess access) {
    const std::string_view pieces[] = {content};
    return replaceFile(path, pieces, access);
}

bool appendToFile(std::string_view path, std::string_view bytes) {
    if (path.empty()) return false;
    const std::string target = nativePath(path);
    struct stat before {};
    const bool existed = ::lstat(target.c_str(), &before) == 0;
    OwnFile file;
    openOwnFile(file, target, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (!file.fd.ok()) return false;
    Descriptor& fd = file.fd;
    const struct stat& info = file.info;
    // fdatasync is enough: the length is part of the data it syncs; no rename to wait for.
    bool ok = writeAll(fd.get(), bytes) && ::fdatasync(fd.get()) == 0;
    if (!ok) {
        // A piece of an entry left behind would stand before whatever is appended next.
        if (::ftruncate(fd.get(), info.st_size) == 0) ::fdatasync(fd.get());
        return false;
    }
    ok = fd.close();
    if (ok && !existed) {
        // A new file's name must be durable as well as its bytes.
        Descriptor dir(::open(nativeParent(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.ok()) ::fsync(dir.get());
    }
    return ok;
}

bool createFolders(std::string_view path, FileAccess access) {
    if (path.empty()) return false;
    const std::string native = nativePath(path);
    const mode_t mode = access == FileAccess::OwnerOnly ? 0700 : 0777;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = native.find('/', pos + 1);
        const std::string prefix = native.substr(0, pos);
        if (prefix.empty()) continue;
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return isFolder(path);
}

void removeLeftoverTemporaries(std::string_view path) {
    if (path.empty()) return;
    const std::string target = nativePath(path);
    const std::size_t slash = target.rfind('/');
    // The names replaceFileWith gives its temporary files: the file's name, the marker and
    // the six characters mkostemp puts in place of its X's.
    std::string prefix = slash == std::string::npos ? target : target.substr(slash + 1);
    prefix.append(kTemporaryMarker);
    const std::size_t nameSize = prefix.size() + kTemporaryUniquePart.size();
    const std::string base =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    for (const std::string& name : nativeEntries(nativeParent(target))) {
        if (name.size() != nameSize || !name.starts_with(prefix)) continue;
        const std::string leftover = base + name;
        struct stat info {};
        // A folder or a link of that name is none of ours.
        if (::lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            ::unlink(leftover.c_str());
        }
    }
}

bool isFolder(std::string_view path) {
    struct stat info {};
    return !path.empty() && ::stat(nativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(std::string_view path) {
    struct stat info {};
    return !path.empty() && ::lstat(nativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool removeFile(std::string_view path) {
    if (path.empty()) return false;
    return ::unlink(nativePath(path).c_str()) == 0 || errno == ENOENT;
}

std::vector<std::string> folderEntries(std::string_view folder) {
    std::vector<std::string> names = nativeEntries(nativePath(folder));
    for (std::string& name : names)
        name = utf8ToGbk(name);
    return names;
}

bool moveFileOnce(std::string_view from, std::string_view to) {
    // renameat2's RENAME_NOREPLACE keeps a second mover from replacing the first one's file;
    // a link and an unlink do the same where it is missing.
    const std::string source = nativePath(from);
    const std::string target = nativePath(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(source.c_str(), target.c_str()) != 0) return false;
    return ::unlink(source.c_str()) == 0;
}

bool makeOwnerOnly(std::string_view path) {
    if (path.empty()) return false;
    OwnFile file;
    openOwnFile(file, nativePath(path), O_RDONLY);
    return file.fd.ok() && ::fchmod(file.fd.get(), 0600) == 0;
}

bool setCurrentFolder(std::string_view path) {
    return !path.empty() && ::chdir(nativePath(path).c_str()) == 0;
}

std::string executableFolder() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return utf8ToGbk(nativeParent(buffer));
}

std::string parentFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace qelt::platform
