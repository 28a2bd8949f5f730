// The Windows side of tests/support/full_disk.h: a folder on the small volume that
// tests/windows/run mounts (QELT_SMALL_VOLUME, a drive such as "Q:"), filled by a file of its
// own up to the room a test asks for.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <process.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/base/windows_paths.h"
#include "tests/support/full_disk.h"

namespace qelt::test {

namespace {

namespace fs = std::filesystem;
constexpr const char* kLockName = "qelt-volume.lock";

const char* noVolume() {
    static const std::string reason = [] {
        // tests/windows/run says why it could not mount one.
        if (const char* why = std::getenv("QELT_SMALL_VOLUME_UNAVAILABLE"); why && *why) {
            return std::string("a full disk needs a small volume of its own: ") + why;
        }
        return std::string(
            "a full disk needs a small volume of its own, named in QELT_SMALL_VOLUME "
            "(tests/windows/run mounts one when run as root)");
    }();
    return reason.c_str();
}

std::runtime_error failure(const std::string& what) {
    return std::runtime_error("small volume: " + what + " (error " +
                              std::to_string(::GetLastError()) + ")");
}

}  // namespace

FullDiskFolder::FullDiskFolder() {
    const char* volume = std::getenv("QELT_SMALL_VOLUME");
    if (!volume || !*volume) {
        unavailable_ = noVolume();
        temp_ = std::make_unique<TempFolder>();
        path_ = temp_->path();
        return;
    }
    volume_ = volume;
    const HANDLE lock = ::CreateFileW(
        platform::windows::wideFromUtf8(volume_ + "/" + kLockName).c_str(),
        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE) throw failure("cannot open the lock on " + volume_);
    OVERLAPPED whole{};
    // Waits while another test program fills the volume.
    if (!::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        ::CloseHandle(lock);
        throw failure("cannot lock " + volume_);
    }
    lock_ = lock;
    // The volume is this test's alone now: anything else on it was left by a test program
    // that ended early, and a filler left there would fail every test after it.
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(
             fs::path(platform::windows::wideFromUtf8(volume_ + "/")), ignored)) {
        if (entry.path().filename() != kLockName) fs::remove_all(entry.path(), ignored);
    }
    path_ = volume_ + "/qelt-test-" + std::to_string(::_getpid());
    if (!fs::create_directory(fs::path(platform::windows::wideFromUtf8(path_)), ignored)) {
        throw std::runtime_error("small volume: cannot make " + path_ + ": " + ignored.message());
    }
}

FullDiskFolder::~FullDiskFolder() {
    if (!lock_) return;
    std::error_code ignored;
    fs::remove_all(fs::path(platform::windows::wideFromUtf8(path_)), ignored);
    OVERLAPPED whole{};
    ::UnlockFileEx(static_cast<HANDLE>(lock_), 0, 1, 0, &whole);
    ::CloseHandle(static_cast<HANDLE>(lock_));
}

FullDiskFolder::Fill::Fill(FullDiskFolder& folder, std::size_t room) {
    if (folder.unavailable_) throw std::logic_error(folder.unavailable_);
    filler_ = folder.volume_ + "/fill";
    const std::wstring name = platform::windows::wideFromUtf8(filler_);
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw failure("cannot make " + filler_);
    // Written until the system says the disk is full, in smaller pieces towards the end.
    const std::vector<char> block(64 * 1024, 'f');
    long long size = 0;
    DWORD error = 0;
    for (const DWORD piece : {DWORD{64 * 1024}, DWORD{4096}, DWORD{512}, DWORD{1}}) {
        for (;;) {
            DWORD written = 0;
            if (!::WriteFile(file, block.data(), piece, &written, nullptr)) {
                error = ::GetLastError();
                break;
            }
            size += written;
            if (written < piece) break;
        }
    }
    if (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL) {
        ::CloseHandle(file);
        ::DeleteFileW(name.c_str());
        ::SetLastError(error);
        throw failure("filling " + folder.volume_ + " ended without a full disk");
    }
    // The room given back, in the volume's blocks.
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    const std::wstring root = platform::windows::wideFromUtf8(folder.volume_ + "\\");
    long long blockSize = 4096;
    if (::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                            &clusters)) {
        blockSize = std::max<long long>(1, 1LL * sectorsPerCluster * bytesPerSector);
    }
    const long long given = (static_cast<long long>(room) + blockSize - 1) / blockSize * blockSize;
    LARGE_INTEGER end{};
    end.QuadPart = std::max<long long>(0, size - given);
    const bool shrunk = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    ULARGE_INTEGER available{}, total{}, free{};
    const bool measured = ::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free);
    if (!shrunk || !measured ||
        available.QuadPart > static_cast<unsigned long long>(given + blockSize)) {
        ::DeleteFileW(name.c_str());
        throw failure("cannot leave " + std::to_string(room) + " bytes of room on " +
                      folder.volume_ + " (" + std::to_string(available.QuadPart) + " free)");
    }
}

FullDiskFolder::Fill::~Fill() {
    ::DeleteFileW(platform::windows::wideFromUtf8(filler_).c_str());
}

}  // namespace qelt::test
