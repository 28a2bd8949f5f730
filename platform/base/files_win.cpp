// The file system through the wide Win32 calls (see windows_paths.h for why).
#include <atomic>
#include <cwchar>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/windows_paths.h"

namespace qelt::platform {

using windows::OwnerOnlySecurity;
using windows::widePath;

namespace {

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    bool close() {
        if (h_ == INVALID_HANDLE_VALUE) return true;
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

// Others may read, replace or remove a file while it is open here, as on Linux: a reader
// must never keep a replace from happening.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool writeAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data.remove_prefix(written);
    }
    return true;
}

bool isMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

DWORD attributesOf(std::string_view path) {
    if (path.empty()) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(widePath(path).c_str());
}

std::size_t lastSeparator(std::wstring_view path) {
    return path.find_last_of(L"/\\");
}

std::wstring wideParent(const std::wstring& path) {
    const std::size_t slash = lastSeparator(path);
    if (slash == std::wstring::npos) return L".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

// The temporary file of a replace: the target's name, the marker and six characters that
// make it unique, as on Linux (mkostemp's X's).
constexpr std::wstring_view kTemporaryMarker = L".tmp-";
constexpr std::size_t kTemporaryUniqueSize = 6;

std::wstring uniquePart() {
    static std::atomic<unsigned> counter{0};
    static constexpr wchar_t kLetters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed = GetTickCount64() * 2654435761ull ^
                              (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                              (counter.fetch_add(1) * 40503ull);
    std::wstring part;
    for (std::size_t i = 0; i < kTemporaryUniqueSize; ++i) {
        part += kLetters[seed % 62];
        seed = seed / 62 + (seed % 7) * 1000003ull;
    }
    return part;
}

// The entries of a folder as the system names them, "." and ".." left out, each with its
// attributes.
struct NativeEntry {
    std::wstring name;
    DWORD attributes;
};
std::vector<NativeEntry> nativeEntries(const std::wstring& folder) {
    std::vector<NativeEntry> entries;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({found.cFileName, found.dwFileAttributes});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

}  // namespace

FileContent readFileContent(std::string_view path) {
    FileContent result;
    if (path.empty()) return result;
    result.state = FileContent::State::Unreadable;
    Handle file(CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        // A folder of that name is refused with access denied, as a file without permission.
        if (isMissingError(GetLastError())) result.state = FileContent::State::Missing;
        return result;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
        result.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
            // The part before the error is no file: taken for the whole, it would be saved
            // over the rest.
            result.bytes = {};
            return result;
        }
        if (n == 0) break;
        result.bytes.insert(result.bytes.end(), buffer, buffer + n);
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
    const std::wstring target = widePath(path);
    const DWORD old = GetFileAttributesW(target.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // A file that was its owner's alone stays so, as the Linux build keeps the old mode.
    const bool ownerOnly = access == FileAccess::OwnerOnly ||
                           (old != INVALID_FILE_ATTRIBUTES && windows::isOwnerOnly(path));
    OwnerOnlySecurity security(false);
    if (ownerOnly && !security.ok()) return false;

    std::wstring temporary;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target;
        temporary.append(kTemporaryMarker).append(uniquePart());
        made = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0,
                           ownerOnly ? security.attributes() : nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    Handle file(made);
    if (!file.ok()) return false;
    bool written = true;
    const auto put = [&](std::string_view piece) {
        return written = written && writeAll(file.get(), piece);
    };
    bool ok = produce(put) && written;
    // The data must be on the disk before the move makes it the file.
    ok = ok && FlushFileBuffers(file.get()) != 0;
    ok = file.close() && ok;
    // WRITE_THROUGH: the call returns once the move itself is on the disk, which the Linux
    // build gets by syncing the folder.
    ok = ok && MoveFileExW(temporary.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool replaceFile(std::string_view path, std::string_view content, FileAccess access) {
    const std::string_view pieces[] = {content};
    return replaceFile(path, pieces, access);
}

bool appendToFile(std::string_view path, std::string_view bytes) {
    if (path.empty()) return false;
    OwnerOnlySecurity security(false);
    // The access list applies only when the file is made here: a new file is the owner's.
    Handle file(CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                            security.attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        GetFileType(file.get()) != FILE_TYPE_DISK) {
        return false;
    }
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END)) return false;
    bool ok = writeAll(file.get(), bytes) && FlushFileBuffers(file.get()) != 0;
    if (!ok) {
        // A piece of an entry left behind would stand before whatever is appended next.
        if (SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get())) {
            FlushFileBuffers(file.get());
        }
        return false;
    }
    return file.close();
}

bool createFolders(std::string_view path, FileAccess access) {
    if (path.empty()) return false;
    const std::wstring native = widePath(path);
    OwnerOnlySecurity security(true);
    if (access == FileAccess::OwnerOnly && !security.ok()) return false;
    SECURITY_ATTRIBUTES* attributes =
        access == FileAccess::OwnerOnly ? security.attributes() : nullptr;
    // The parts before the first folder to make: a drive ("C:") or a share ("//host/share").
    std::size_t pos = 0;
    if (native.size() >= 2 && native[1] == L':') {
        pos = 2;
    } else if (native.size() >= 2 && (native[0] == L'/' || native[0] == L'\\') &&
               (native[1] == L'/' || native[1] == L'\\')) {
        pos = native.find_first_of(L"/\\", 2);
        if (pos != std::wstring::npos) pos = native.find_first_of(L"/\\", pos + 1);
        if (pos == std::wstring::npos) return isFolder(path);
    }
    while (pos != std::wstring::npos) {
        pos = native.find_first_of(L"/\\", pos + 1);
        const std::wstring prefix = native.substr(0, pos);
        if (prefix.empty() || prefix.back() == L':') continue;
        if (!CreateDirectoryW(prefix.c_str(), attributes)) {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return false;
            // Access denied is also what an existing folder one may not write gives: only a
            // missing one is a failure.
            const DWORD there = GetFileAttributesW(prefix.c_str());
            if (there == INVALID_FILE_ATTRIBUTES) {
                SetLastError(error);
                return false;
            }
        }
    }
    const DWORD error = GetLastError();
    const bool made = isFolder(path);
    SetLastError(error);
    return made;
}

void removeLeftoverTemporaries(std::string_view path) {
    if (path.empty()) return;
    const std::wstring target = widePath(path);
    const std::size_t slash = lastSeparator(target);
    std::wstring prefix = slash == std::wstring::npos ? target : target.substr(slash + 1);
    prefix.append(kTemporaryMarker);
    const std::size_t nameSize = prefix.size() + kTemporaryUniqueSize;
    const std::wstring base =
        slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    for (const NativeEntry& entry : nativeEntries(wideParent(target))) {
        if (entry.name.size() != nameSize || !entry.name.starts_with(prefix)) continue;
        // A folder or a link of that name is none of ours.
        if (entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        DeleteFileW((base + entry.name).c_str());
    }
}

bool isFolder(std::string_view path) {
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool fileExists(std::string_view path) {
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool removeFile(std::string_view path) {
    if (path.empty()) return false;
    return DeleteFileW(widePath(path).c_str()) || isMissingError(GetLastError());
}

std::vector<std::string> folderEntries(std::string_view folder) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    for (const NativeEntry& entry : nativeEntries(widePath(folder)))
        names.push_back(windows::gbkPath(entry.name));
    return names;
}

bool moveFileOnce(std::string_view from, std::string_view to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists: a second mover
    // cannot replace the first one's file.
    return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool makeOwnerOnly(std::string_view path) {
    return !path.empty() && fileExists(path) && windows::restrictToOwner(widePath(path), false);
}

bool setCurrentFolder(std::string_view path) {
    return !path.empty() && SetCurrentDirectoryW(widePath(path).c_str()) != 0;
}

std::string executableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return parentFolder(windows::gbkPath(buffer));
}

std::string parentFolder(std::string_view path) {
    // Only "/": in GBK the byte of "\\" is also the second byte of some characters. Paths
    // from the system reach the program with "/" (gbkPath).
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return std::string(path.substr(0, 1));
    return std::string(path.substr(0, slash));
}

}  // namespace qelt::platform
