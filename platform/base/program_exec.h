#pragma once
// Handing the process over to another of the program's executables, kept beside the running
// one: the window's `qelt` becomes `qelt-headless` for the words that need no window, before
// it has loaded anything of Qt's.

#include <string>
#include <string_view>

namespace qelt::platform {

// Replaces the process with the executable of that name in executableFolder(), given the
// same arguments (argv[0] becomes its path); the environment stays. Returns only when that
// failed, with the reason (GBK).
std::string execBeside(std::string_view name, char** argv);

}  // namespace qelt::platform
