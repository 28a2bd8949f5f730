#include "platform/base/process_guard.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qelt::platform {

bool forbidCoreDumps() {
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
}

std::optional<std::string> takeEnvironmentVariable(std::string_view name) {
    const std::string variable(name);
    char* value = std::getenv(variable.c_str());
    if (!value) return std::nullopt;
    std::string taken(value);
    // unsetenv only drops the pointer: the bytes stay where the system put them (readable as
    // /proc/<pid>/environ and in the process's memory).
    ::explicit_bzero(value, std::strlen(value));
    ::unsetenv(variable.c_str());
    return taken;
}

long processNumber() {
    return static_cast<long>(::getpid());
}

bool processRuns(long number) {
    if (number <= 0) return false;
    // Signal 0 is only checked, never sent; a process of another user is refused, not missing.
    return ::kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM;
}

}  // namespace qelt::platform
