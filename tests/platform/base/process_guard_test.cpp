#include "platform/base/process_guard.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "tests/support/file_helpers.h"
#include "tests/support/self_process_win.h"
#else
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/environment.h"

namespace qelt::platform {
namespace {

#ifdef _WIN32
constexpr DWORD kCrashCode = 0xE0000051;

// The roles of this program started again (test::runSelfAs): "crash" guards itself and then
// crashes; "print NAME" prints the variable as it inherited it.
const bool kActsAsChild = [] {
    const std::optional<std::string> role = test::childRole();
    if (!role) return false;
    if (*role == "crash") {
        if (!forbidCoreDumps()) ExitProcess(1);
        if (!(GetErrorMode() & SEM_NOGPFAULTERRORBOX)) ExitProcess(2);
        const LPTOP_LEVEL_EXCEPTION_FILTER filter = SetUnhandledExceptionFilter(nullptr);
        if (!filter) ExitProcess(4);
        SetUnhandledExceptionFilter(filter);
        RaiseException(kCrashCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        ExitProcess(8);
    }
    if (role->rfind("print ", 0) == 0) {
        const std::wstring name = windows::wideFromUtf8(role->substr(6));
        wchar_t value[256];
        const DWORD n = GetEnvironmentVariableW(name.c_str(), value, 256);
        const std::string seen =
            n > 0 && n < 256 ? windows::utf8FromWide(std::wstring_view(value, n)) + "\n" : "";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), seen.data(), static_cast<DWORD>(seen.size()),
                  &written, nullptr);
        ExitProcess(0);
    }
    return false;
}();

// In a process of its own: a guarded crash ends the process at once with the crash's own code,
// through the guard's filter, with the error boxes off, before Windows Error Reporting (or
// wine's debugger) could take the process's memory.
TEST(ProcessGuard, NoCoreFileIsWrittenWhateverTheSystemAllows) {
    const test::ChildOutcome crashed = test::runSelfAs("crash");
    ASSERT_TRUE(crashed.ended);
    EXPECT_EQ(crashed.exitCode, kCrashCode)
        << "1: failed, 2: error box allowed, 4: no filter, 8: the crash did not end it";
}

std::string childSees(const char* name) {
    return test::runSelfAs(std::string("print ") + name).output;
}
#else

// In a process of its own, which keeps the change: the limits a seller's system may give
// (cores allowed), then the guard; the exit status tells what it came to.
TEST(ProcessGuard, NoCoreFileIsWrittenWhateverTheSystemAllows) {
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit allowed{};
        ::getrlimit(RLIMIT_CORE, &allowed);
        allowed.rlim_cur = allowed.rlim_max;
        ::setrlimit(RLIMIT_CORE, &allowed);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        const bool guarded = forbidCoreDumps();
        rlimit now{};
        ::getrlimit(RLIMIT_CORE, &now);
        int status = 0;
        if (!guarded) status |= 1;
        if (now.rlim_cur != 0 || now.rlim_max != 0) status |= 2;
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) status |= 4;
        ::_exit(status);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: failed, 2: core size allowed, 4: still dumpable";
}

std::string childSees(const char* name) {
    const std::string command = std::string("printenv ") + name;
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return "cannot start printenv";
    std::string seen;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;)
        seen.append(buffer, n);
    ::pclose(child);
    return seen;
}
#endif

TEST(ProcessGuard, ATakenVariableIsGoneForTheProcessAndItsChildren) {
    constexpr const char* kName = "QELT_TEST_TAKEN_SECRET";
    test::setVariable(kName, "pass word");
    ASSERT_EQ(childSees(kName), "pass word\n");
    const char* bytes = std::getenv(kName);
    ASSERT_NE(bytes, nullptr);
    const std::size_t size = std::strlen(bytes);

    EXPECT_EQ(takeEnvironmentVariable(kName), "pass word");
    EXPECT_EQ(std::getenv(kName), nullptr);
    EXPECT_EQ(childSees(kName), "");
#ifdef _WIN32
    // The C runtime frees its copy once the variable is removed: the bytes are overwritten
    // before that, but a read of them now would read freed memory.
    (void)size;
    test::noteSkippedCheck("the old bytes of the environment's copy",
                           "the C runtime frees its copy when the variable is removed");
#else
    // The bytes where the environment held it no longer spell it.
    EXPECT_EQ(std::string(bytes, size), std::string(size, '\0'));
#endif
    EXPECT_EQ(takeEnvironmentVariable(kName), std::nullopt);
}

}  // namespace
}  // namespace qelt::platform
