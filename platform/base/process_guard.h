#pragma once
// Keeps the secrets the program holds in memory (the mail password, the Alipay session
// cookie, card keys) inside the process.

#include <optional>
#include <string>
#include <string_view>

namespace qelt::platform {

// No core file of this process: a crash would otherwise leave its whole memory in a file that
// outlives it. The core size limit is set to zero, which no core file passes, and the process
// is made undumpable, which also covers a core handler that pipes dumps elsewhere whatever the
// limit says; it keeps other processes of the same user from reading the process's memory as
// well. Processes the program starts afterwards (the browser's) are not affected: an exec makes
// a process dumpable again. False when either could not be set.
bool forbidCoreDumps();

// The value of the environment variable, which then leaves the environment: the processes the
// program starts do not inherit it, and its bytes in the process's environment block are
// overwritten. Nothing when it is not set. Call it before any other thread runs: the
// environment is no thread's own.
std::optional<std::string> takeEnvironmentVariable(std::string_view name);

// This process's number, to make names no other running process makes.
long processNumber();
// Whether a process of that number runs now (of any user); false for a number no process has.
bool processRuns(long number);

}  // namespace qelt::platform
