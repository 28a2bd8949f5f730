#pragma once
// A file that two programs may append to at once, each keeping what it read of it: the append
// is made under an exclusive lock of the file, after the caller has seen what the others
// appended since its last read, so that a decision taken on the whole file (has anybody
// claimed this trade?) and the append that records it are one step for every program.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qelt::platform {

// Under the file's exclusive lock: hands `decide` the bytes from knownLength to the file's
// end (appended by others since), and appends what it returns (nothing: no write), synced,
// before the lock is let go. knownLength is then the file's length. The file is created owner
// only (0600) when missing; a link or anything but a regular file is refused. False on any
// failure: the file is cut back to its length before the append where possible, and
// knownLength stays as it was.
bool appendUnderLock(std::string_view path, std::uint64_t& knownLength,
                     const std::function<std::string(std::string_view appendedByOthers)>& decide);

}  // namespace qelt::platform
