// The file through the C runtime's descriptors, opened by its wide (UTF-16) name: the same
// int the Linux build keeps, so the class is one on both systems.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/base/file_pieces.h"
#include "platform/base/windows_paths.h"

namespace qelt::platform {

FilePieces::FilePieces(std::string_view path) {
    if (path.empty()) return;
    fd_ = ::_wopen(windows::widePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
        state_ = errno == ENOENT ? Opened::Missing : Opened::Unreadable;
        return;
    }
    struct _stat64 info {};
    if (::_fstat64(fd_, &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
        state_ = Opened::Unreadable;
        return;
    }
    size_ = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    state_ = Opened::Yes;
}

FilePieces::~FilePieces() {
    if (fd_ >= 0) ::_close(fd_);
}

std::optional<std::size_t> FilePieces::Read(char* buffer, std::size_t size) {
    if (state_ != Opened::Yes) return std::nullopt;
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int n = ::_read(fd_, buffer, chunk);
    if (n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

bool FilePieces::Rewind() {
    return state_ == Opened::Yes && ::_lseeki64(fd_, 0, SEEK_SET) == 0;
}

std::string currentFolder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    const DWORD n = GetCurrentDirectoryW(size, folder.data());
    if (n == 0 || n >= size) return {};
    folder.resize(n);
    // With "/", as the program joins its paths.
    for (wchar_t& c : folder) {
        if (c == L'\\') c = L'/';
    }
    return windows::utf8FromWide(folder);
}

bool isAbsoluteName(std::string_view name) {
    if (name.starts_with('/') || name.starts_with('\\')) return true;
    const bool drive = name.size() >= 3 &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return drive && name[1] == ':' && (name[2] == '/' || name[2] == '\\');
}

}  // namespace qelt::platform
