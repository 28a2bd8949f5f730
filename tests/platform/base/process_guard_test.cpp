#include "platform/base/process_guard.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qelt::platform {
namespace {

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

TEST(ProcessGuard, ATakenVariableIsGoneForTheProcessAndItsChildren) {
    constexpr const char* kName = "QELT_TEST_TAKEN_SECRET";
    ::setenv(kName, "pass word", 1);
    ASSERT_EQ(childSees(kName), "pass word\n");
    const char* bytes = std::getenv(kName);
    ASSERT_NE(bytes, nullptr);
    const std::size_t size = std::strlen(bytes);

    EXPECT_EQ(takeEnvironmentVariable(kName), "pass word");
    EXPECT_EQ(std::getenv(kName), nullptr);
    EXPECT_EQ(childSees(kName), "");
    // The bytes where the environment held it no longer spell it.
    EXPECT_EQ(std::string(bytes, size), std::string(size, '\0'));
    EXPECT_EQ(takeEnvironmentVariable(kName), std::nullopt);
}

}  // namespace
}  // namespace qelt::platform
