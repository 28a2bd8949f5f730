#pragma once
// The most memory the test process has held so far, to show a hostile peer could not make
// it grow without bound.

#ifdef _WIN32
#include "platform/base/windows_paths.h"
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstddef>

namespace qelt::test {

inline std::size_t peakMemoryBytes() {
#ifdef _WIN32
    // The peak working set, as the system counts what the process held in memory.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // reported in KiB
#endif
}

inline constexpr std::size_t kMiB = 1024 * 1024;

}  // namespace qelt::test
