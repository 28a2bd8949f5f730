#pragma once
// Windows only: this test program started again in a role, for what must happen in a process
// of its own (a crash, another program on the same folder, what a child inherits): Windows
// has no fork. The started copy finds its role before main (childRole), acts and ends, so no
// test runs in it.

#include <optional>
#include <string>

#include "platform/base/windows_paths.h"

namespace qelt::test {

inline constexpr const wchar_t* kChildRoleVariable = L"QELT_TEST_CHILD_ROLE";

// The role this process was started in; nothing in the test program itself.
inline std::optional<std::string> childRole() {
    wchar_t role[1024];
    const DWORD n = GetEnvironmentVariableW(kChildRoleVariable, role, 1024);
    if (n == 0 || n >= 1024) return std::nullopt;
    return platform::windows::utf8FromWide(std::wstring_view(role, n));
}

struct ChildOutcome {
    bool ended = false;  // started, and ended within the wait
    DWORD exitCode = 0;
    std::string output;  // its standard output
};

// Starts this program in the role, waits for it (at most waitMs) and gives what it came to.
inline ChildOutcome runSelfAs(const std::string& role, DWORD waitMs = 20000) {
    ChildOutcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return outcome;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetEnvironmentVariableW(kChildRoleVariable, platform::windows::wideFromUtf8(role).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring line = L"\"" + std::wstring(self) + L"\"";
    PROCESS_INFORMATION started{};
    const bool ok = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                   &startup, &started);
    SetEnvironmentVariableW(kChildRoleVariable, nullptr);
    CloseHandle(writeEnd);
    if (ok) {
        CloseHandle(started.hThread);
        // Waited for first, its output read once it has ended: a copy that hangs cannot keep
        // the test waiting on the pipe. What the roles print fits the pipe's buffer.
        if (WaitForSingleObject(started.hProcess, waitMs) == WAIT_OBJECT_0) {
            outcome.ended = GetExitCodeProcess(started.hProcess, &outcome.exitCode) != 0;
        } else {
            TerminateProcess(started.hProcess, 9);
            WaitForSingleObject(started.hProcess, 5000);
        }
        CloseHandle(started.hProcess);
        char buffer[512];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
            outcome.output.append(buffer, n);
    }
    CloseHandle(readEnd);
    return outcome;
}

}  // namespace qelt::test
