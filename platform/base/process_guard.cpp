#include "platform/base/process_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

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

}  // namespace qelt::platform
