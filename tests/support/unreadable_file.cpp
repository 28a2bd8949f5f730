#include "tests/support/unreadable_file.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace qelt::test {

namespace {

constexpr uid_t kNobody = 65534;

std::string linkTarget(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return target;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Whether the whole file can be read (a read error throws out of the stream's buffer).
bool readable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    }
    ::close(fd);
    return n == 0;
}

}  // namespace

std::vector<std::string> UnreadableFile::Ways() {
    return {"no_permission", "read_error", "link_loop"};
}

UnreadableFile::UnreadableFile(std::string path, std::string way, const std::string& content)
    : path_(std::move(path)), way_(std::move(way)), content_(content) {
    ::unlink(path_.c_str());
    if (way_ == "read_error") {
        ready_ = ::symlink("/proc/self/mem", path_.c_str()) == 0;
    } else if (way_ == "link_loop") {
        ready_ = ::symlink(path_.c_str(), path_.c_str()) == 0;
    } else if (way_ == "no_permission") {
        std::ofstream(path_, std::ios::binary) << content_;
        ready_ = ::chmod(path_.c_str(), 0) == 0;
        // Searchable by others, so that nobody finds the file and is stopped by its mode.
        struct stat folder {};
        ready_ = ready_ && ::stat(folderOf(path_).c_str(), &folder) == 0 &&
                 ::chmod(folderOf(path_).c_str(), (folder.st_mode & 07777) | 0011) == 0;
        if (ready_ && ::geteuid() == 0) {
            ::setfsuid(kNobody);
            actingAsNobody_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == kNobody;
            ready_ = actingAsNobody_;
        }
    }
    // Whatever the way, a plain read must fail now.
    if (ready_) ready_ = !readable(path_);
}

UnreadableFile::~UnreadableFile() {
    StopActingAsNobody();
    ::unlink(path_.c_str());
}

void UnreadableFile::StopActingAsNobody() {
    if (actingAsNobody_) ::setfsuid(0);
    actingAsNobody_ = false;
}

bool UnreadableFile::Untouched() const {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0) return false;
    if (way_ == "read_error") return S_ISLNK(info.st_mode) && linkTarget(path_) == "/proc/self/mem";
    if (way_ == "link_loop") return S_ISLNK(info.st_mode) && linkTarget(path_) == path_;
    if (!S_ISREG(info.st_mode) || (info.st_mode & 07777) != 0) return false;
    // The owner, when not root, must open it for a moment to see what it holds.
    const bool opened = ::geteuid() != 0 && ::chmod(path_.c_str(), 0400) == 0;
    std::ifstream in(path_, std::ios::binary);
    const std::string read(std::istreambuf_iterator<char>(in), {});
    if (opened) ::chmod(path_.c_str(), 0);
    return read == content_;
}

}  // namespace qelt::test
