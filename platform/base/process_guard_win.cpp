#include <cstdlib>
#include <cstring>

#include "platform/base/process_guard.h"
#include "platform/base/windows_paths.h"

namespace qelt::platform {

namespace {

// A crash ends the process at once: the exception never reaches the default handler, which
// is where Windows Error Reporting would write the process's memory to a dump file.
LONG WINAPI endWithoutReport(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception && exception->ExceptionRecord
                                              ? exception->ExceptionRecord->ExceptionCode
                                              : 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool forbidCoreDumps() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endWithoutReport);
    return true;
}

std::optional<std::string> takeEnvironmentVariable(std::string_view name) {
    const std::wstring wide = windows::wideFromUtf8(name);
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    value.resize(n < size ? n : 0);
    std::string taken = windows::utf8FromWide(value);
    SecureZeroMemory(value.data(), value.size() * sizeof(wchar_t));
    // The C runtime keeps copies of its own (narrow, and wide once asked for): their bytes
    // are overwritten before the variable leaves both them and the process's block.
    const std::string variable(name);
    if (char* copy = std::getenv(variable.c_str())) SecureZeroMemory(copy, std::strlen(copy));
    if (wchar_t* copy = _wgetenv(wide.c_str()))
        SecureZeroMemory(copy, wcslen(copy) * sizeof(wchar_t));
    _putenv_s(variable.c_str(), "");
    SetEnvironmentVariableW(wide.c_str(), nullptr);
    return taken;
}

long processNumber() {
    return static_cast<long>(GetCurrentProcessId());
}

bool processRuns(long number) {
    if (number <= 0) return false;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(number));
    // A process of another user is refused, not missing.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

}  // namespace qelt::platform
