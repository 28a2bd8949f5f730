#pragma once
// Files as the tests look at them: the bytes whole, written whole, and their mode bits. The
// tests name files in UTF-8, as the system has them on Linux.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include "platform/base/codepage.h"
#include "platform/base/windows_paths.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qelt::test {

// A UTF-8 name as the file system library takes it: a plain std::string would be read in the
// ANSI code page on Windows.
inline std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The bytes of the file; empty when it cannot be read.
inline std::string contentOf(const std::string& path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::string& path, const std::string& content) {
    std::ofstream(fsPath(path), std::ios::binary) << content;
}

// The permission bits (0600, 0644, ...). On Windows the access list stands for them: a
// protected list that lets the owner alone in reads as 0600 for a file, 0700 for a folder.
inline unsigned modeOf(const std::string& path) {
#ifdef _WIN32
    struct _stat64 info {};
    ::_wstat64(platform::windows::wideFromUtf8(path).c_str(), &info);
    if (platform::windows::isOwnerOnly(platform::utf8ToGbk(path))) {
        return (info.st_mode & _S_IFDIR) ? 0700u : 0600u;
    }
    return info.st_mode & 0777;
#else
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
#endif
}

// Why the modes cannot be read back here, or nothing when they can. Windows keeps the access
// list a file is given; wine (Debian's 8.0) keeps none: it makes one up from the Unix mode
// bits whatever was set, so an owner-only list is never seen there (wine-staging's stored
// access lists are not in Debian's wine).
#ifdef _WIN32
inline const char* modesUnseen() {
    static const char* const reason = [] {
        wchar_t folder[MAX_PATH + 1];
        if (GetTempPathW(MAX_PATH + 1, folder) == 0) return "no temporary folder to look in";
        const std::wstring probe = std::wstring(folder) + L"qelt-access-list-probe-" +
                                   std::to_wstring(GetCurrentProcessId());
        platform::windows::OwnerOnlySecurity security(false);
        const HANDLE made = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, security.attributes(),
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE) return "no file to look at";
        CloseHandle(made);
        const bool kept = platform::windows::isOwnerOnly(platform::windows::gbkPath(probe));
        DeleteFileW(probe.c_str());
        return kept ? static_cast<const char*>(nullptr)
                    : "the system keeps no access list on files (wine without stored access "
                      "lists): the owner-only list the program sets cannot be read back";
    }();
    return reason;
}
#else
inline const char* modesUnseen() {
    return nullptr;
}
#endif

// A check the test leaves out here, and why: said where the test's output shows it, and kept
// for the run's summary when QELT_SKIPPED_CHECKS names a file (tests/windows/run).
inline void noteSkippedCheck(const std::string& what, const char* reason,
                             const std::string& detail = {}) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("?");
    const std::string line = "SKIPPED CHECK " + name + ": " + what + ": " + reason;
    std::printf("%s%s\n", line.c_str(), detail.empty() ? "" : (" (" + detail + ")").c_str());
    if (const char* log = std::getenv("QELT_SKIPPED_CHECKS")) {
        std::ofstream(fsPath(log), std::ios::app) << line << "\n";
    }
}

inline void noteUnseenMode(const std::string& path, unsigned expected, const char* reason) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", expected);
    noteSkippedCheck(std::string("mode ") + mode + " of what it made", reason, path);
}

}  // namespace qelt::test

// The file's mode is expected (0600, 0700): checked where the system shows it, and said to be
// skipped, with why, where it cannot (see modesUnseen).
#define QELT_EXPECT_MODE(path, expected)                                                      \
    do {                                                                                      \
        if (const char* unseen = ::qelt::test::modesUnseen()) {                               \
            ::qelt::test::noteUnseenMode(path, expected, unseen);                             \
        } else {                                                                              \
            EXPECT_EQ(::qelt::test::modeOf(path), static_cast<unsigned>(expected)) << (path); \
        }                                                                                     \
    } while (false)
