#include "platform/base/files.h"

#include <dirent.h>
#include <fcntl.h>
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

}  // namespace

FileContent readFileContent(std::string_view path) {
    FileContent result;
    if (path.empty()) return result;
    result.state = FileContent::State::Unreadable;
    Descriptor fd(::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        result.reason = utf8ToGbk(std::strerror(errno));
        // Anything but a name that is not there, or cannot be there (a file in place of a
        // folder on the way), means a file may be there whose content is unknown: no
        // permission, a loop of links, an I/O error.
        if (errno == ENOENT || errno == ENOTDIR) result.state = FileContent::State::Missing;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) {
        result.reason = utf8ToGbk(std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno));
        return result;
    }
    std::vector<char>& content = result.bytes;
    if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The part before the error is no file: taken for the whole, it would be saved
            // over the rest.
            result.reason = utf8ToGbk(std::strerror(errno));
            content = {};
            return result;
        }
        if (n == 0) break;
        content.insert(content.end(), buffer, buffer + n);
    }
    result.state = FileContent::State::Read;
    return result;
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
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) return false;
        mode = old.st_mode & 07777;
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
    const bool existed = ::access(target.c_str(), F_OK) == 0;
    Descriptor fd(::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.ok()) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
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
    return !path.empty() && ::stat(nativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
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
    return !path.empty() && ::chmod(nativePath(path).c_str(), 0600) == 0;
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
