// The data folder's lock on Windows, across processes: the lock is LockFileEx's on qelt.lock,
// and the folder and the lock file are held open sharing no deletion, so that neither can be
// deleted, renamed or replaced while a program holds them (the Linux build locks the folder
// itself; data_folder_lock_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/windows_paths.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qelt::platform {
namespace {

using Outcome = DataFolderLock::Outcome;
using windows::wideFromUtf8;

constexpr const wchar_t* kChildFolder = L"QELT_LOCK_TEST_FOLDER";

// This test program started again as the other program: it takes the lock of the folder its
// environment names, tells the outcome on its standard output and waits to be killed. Runs
// before main, so no test runs in it.
const bool kActsAsOtherProgram = [] {
    wchar_t folder[1024];
    const DWORD n = GetEnvironmentVariableW(kChildFolder, folder, 1024);
    if (n == 0 || n >= 1024) return false;
    const DataFolderLock lock =
        DataFolderLock::TryAcquire(windows::gbkPath(std::wstring_view(folder, n)));
    const char outcome = static_cast<char>('0' + static_cast<int>(lock.State()));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &outcome, 1, &written, nullptr);
    for (;;)
        Sleep(INFINITE);
}();

// Another program on a folder (a GBK path), as on Linux: its outcome, then killed.
class OtherProgram {
  public:
    explicit OtherProgram(const std::string& folder) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        SetEnvironmentVariableW(kChildFolder, windows::widePath(folder).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring line = L"\"" + std::wstring(self) + L"\"";
        PROCESS_INFORMATION started{};
        const bool ok = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       nullptr, &startup, &started);
        SetEnvironmentVariableW(kChildFolder, nullptr);
        CloseHandle(writeEnd);
        if (ok) {
            CloseHandle(started.hThread);
            process_ = started.hProcess;
            char outcome = 0;
            DWORD n = 0;
            if (ReadFile(readEnd, &outcome, 1, &n, nullptr) && n == 1) {
                outcome_ = static_cast<Outcome>(outcome - '0');
            }
        }
        CloseHandle(readEnd);
    }
    ~OtherProgram() { Kill(); }

    Outcome State() const { return outcome_; }
    // As a crash or the seller's kill would end it: no chance to release anything.
    void Kill() {
        if (!process_) return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
        process_ = nullptr;
    }

  private:
    HANDLE process_ = nullptr;
    Outcome outcome_ = Outcome::Failed;
};

TEST(DataFolderLockWindows, ASecondProcessIsRefusedUntilTheFirstIsKilled) {
    test::TempFolder temp;
    const std::string folder = temp.file("data");
    OtherProgram first(folder);
    ASSERT_EQ(first.State(), Outcome::Held);
    {
        OtherProgram second(folder);
        EXPECT_EQ(second.State(), Outcome::Refused);
    }
    EXPECT_EQ(DataFolderLock::TryAcquire(folder).State(), Outcome::Refused);
    EXPECT_EQ(DataFolderLock::TryAcquire(temp.file("other")).State(), Outcome::Held);
    first.Kill();
    DataFolderLock mine = DataFolderLock::TryAcquire(folder);
    EXPECT_EQ(mine.State(), Outcome::Held);
    EXPECT_EQ(mine.Path(), folder + "/qelt.lock");
    EXPECT_EQ(DataFolderLock::TryAcquire(folder).State(), Outcome::Refused);
    { const DataFolderLock released = std::move(mine); }
    EXPECT_EQ(DataFolderLock::TryAcquire(folder).State(), Outcome::Held);
}

// What the lock on the folder itself keeps out on Linux: while a program holds the folder, the
// lock file can be neither deleted nor replaced (as rsync replaces), and the folder can be
// neither renamed nor removed; a second program stays refused.
TEST(DataFolderLockWindows, TheLockFileAndTheFolderStayWhileTheyAreHeld) {
    test::TempFolder temp;
    const std::string folder = temp.file("data");
    const std::wstring file = wideFromUtf8(folder + "/qelt.lock");
    const std::wstring scratch = wideFromUtf8(temp.file("scratch"));
    OtherProgram first(folder);
    ASSERT_EQ(first.State(), Outcome::Held);

    EXPECT_FALSE(DeleteFileW(file.c_str()));
    test::put(temp.file("scratch"), "");
    EXPECT_FALSE(MoveFileExW(scratch.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(
        MoveFileExW(wideFromUtf8(folder).c_str(), wideFromUtf8(temp.file("moved")).c_str(), 0));
    EXPECT_FALSE(RemoveDirectoryW(wideFromUtf8(folder).c_str()));
    EXPECT_EQ(OtherProgram(folder).State(), Outcome::Refused);

    // Let go, the folder is the seller's to move again.
    first.Kill();
    EXPECT_TRUE(
        MoveFileExW(wideFromUtf8(folder).c_str(), wideFromUtf8(temp.file("moved")).c_str(), 0));
}

// A fresh folder is made the owner's alone; where no lock file can be (a folder in its place),
// the lock fails with its reason: on Windows the lock is the file's.
TEST(DataFolderLockWindows, MakesAMissingFolderAndTellsWhyItCannotLock) {
    test::TempFolder temp;
    const std::string folder = temp.file("fresh/data");
    {
        const DataFolderLock lock = DataFolderLock::TryAcquire(folder);
        EXPECT_TRUE(lock.Held());
    }
    QELT_EXPECT_MODE(folder, 0700u);
    test::put(temp.file("plain"), "x");
    const DataFolderLock blocked = DataFolderLock::TryAcquire(temp.file("plain/data"));
    EXPECT_EQ(blocked.State(), Outcome::Failed);
    EXPECT_FALSE(blocked.Reason().empty());
    std::filesystem::create_directories(test::fsPath(temp.file("taken/qelt.lock")));
    const DataFolderLock taken = DataFolderLock::TryAcquire(temp.file("taken"));
    EXPECT_EQ(taken.State(), Outcome::Failed);
    EXPECT_FALSE(taken.Reason().empty());
}

}  // namespace
}  // namespace qelt::platform
