#include "platform/base/file_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/codepage.h"

namespace qelt::platform {

FilePieces::FilePieces(std::string_view path) {
    if (path.empty()) return;
    fd_ = ::open(gbkToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        state_ = errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Unreadable;
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
        state_ = Opened::Unreadable;
        return;
    }
    size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    state_ = Opened::Yes;
}

FilePieces::~FilePieces() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::size_t> FilePieces::Read(char* buffer, std::size_t size) {
    if (state_ != Opened::Yes) return std::nullopt;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::nullopt;
    }
}

bool FilePieces::Rewind() {
    return state_ == Opened::Yes && ::lseek(fd_, 0, SEEK_SET) == 0;
}

std::string currentFolder() {
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return folder;
}

}  // namespace qelt::platform
