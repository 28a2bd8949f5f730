#pragma once
// The most memory the test process has held so far, to show a hostile peer could not make
// it grow without bound.

#include <sys/resource.h>

#include <cstddef>

namespace qelt::test {

inline std::size_t peakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // reported in KiB
}

inline constexpr std::size_t kMiB = 1024 * 1024;

}  // namespace qelt::test
