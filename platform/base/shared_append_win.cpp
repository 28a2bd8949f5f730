// The append under LockFileEx on the whole file: the lock is the file's, held by this handle
// alone, and the system lets it go when the handle is closed or the process ends.
#include <string>

#include "platform/base/files.h"
#include "platform/base/shared_append.h"
#include "platform/base/windows_paths.h"

namespace qelt::platform {

namespace {

class LockedFile {
  public:
    explicit LockedFile(HANDLE h) : h_(h) {}
    ~LockedFile() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);  // also lets go of the lock
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE h_;
};

bool readAt(HANDLE h, std::uint64_t from, std::uint64_t to, std::string& out) {
    out.resize(static_cast<std::size_t>(to - from));
    std::size_t done = 0;
    while (done < out.size()) {
        OVERLAPPED at{};
        const std::uint64_t offset = from + done;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const std::size_t left = out.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!ReadFile(h, out.data() + done, chunk, &n, &at) || n == 0) return false;
        done += n;
    }
    return true;
}

bool writeAt(HANDLE h, std::uint64_t at, std::string_view data) {
    while (!data.empty()) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD n = 0;
        if (!WriteFile(h, data.data(), chunk, &n, &where) || n == 0) return false;
        data.remove_prefix(n);
        at += n;
    }
    return true;
}

}  // namespace

bool appendUnderLock(std::string_view path, std::uint64_t& knownLength,
                     const std::function<std::string(std::string_view appendedByOthers)>& decide) {
    if (path.empty()) return false;
    // What is there must be the account's own regular file, not a link: the same refusal as
    // every other file of the program's (a cloud placeholder is a file, opened through its
    // driver).
    if (!dataFileProblem(path).empty()) return false;
    windows::OwnerOnlySecurity security(false);
    LockedFile file(CreateFileW(windows::widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                security.attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file.ok()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    // Waits for the other holder, as flock does on Linux; the whole file, whatever it grows to.
    OVERLAPPED whole{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return false;
    const auto length = static_cast<std::uint64_t>(size.QuadPart);
    std::string others;
    // A file shorter than what was read of it was replaced or cut by somebody else: nothing
    // of it can be trusted to follow on from here.
    if (length < knownLength || !readAt(file.get(), knownLength, length, others)) return false;
    const std::string bytes = decide(others);
    if (!bytes.empty()) {
        if (!writeAt(file.get(), length, bytes) || !FlushFileBuffers(file.get())) {
            // A piece of an entry left behind would stand before whatever is appended next.
            LARGE_INTEGER back{};
            back.QuadPart = static_cast<LONGLONG>(length);
            if (SetFilePointerEx(file.get(), back, nullptr, FILE_BEGIN) &&
                SetEndOfFile(file.get())) {
                FlushFileBuffers(file.get());
            }
            return false;
        }
    }
    knownLength = length + bytes.size();
    return true;
}

}  // namespace qelt::platform
