#pragma once
// The process's environment as the tests change it: setenv and unsetenv on Linux, the C
// runtime's _putenv_s on Windows (which changes the system's block as well, where the
// program reads its variables).

#include <cstdlib>
#include <string>

namespace qelt::test {

inline void setVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unsetVariable(const std::string& name) {
#ifdef _WIN32
    // An empty value removes the variable.
    ::_putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace qelt::test
