// Windows has no exec: the executable beside this one is started with this process's own
// command line (its first word replaced), and this process waits for it and ends with its
// exit code, handing on the console, the standard handles and the environment.
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/program_exec.h"
#include "platform/base/windows_paths.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace qelt::platform {

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds a space, a tab or a
// quote, with backslashes doubled where a quote follows them.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

std::string execBeside(std::string_view name, char** /*argv*/) {
    const std::string folder = executableFolder();
    if (folder.empty()) return utf8ToGbk("找不到本程序所在的文件夹");
    const std::string gbk = folder + "/" + std::string(name) + ".exe";
    std::wstring path = windows::widePath(gbk);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    // The arguments as the system has them (UTF-16), not argv, which the C runtime made in the
    // ANSI code page.
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring commandLine = quoted(path);
    for (int i = 1; arguments && i < count; ++i)
        commandLine += L" " + quoted(arguments[i]);
    if (arguments) LocalFree(arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // Handles are inherited for the standard ones; the program's own (the folder's lock) are
    // made not inheritable.
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        const DWORD error = GetLastError();
        return gbk + ": " + windows::systemReason(error);
    }
    CloseHandle(process.hThread);
    // Ctrl-C and the console's close reach both processes: the service decides, this one
    // only waits for it.
    SetConsoleCtrlHandler(nullptr, TRUE);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    ExitProcess(code);
}

}  // namespace qelt::platform
