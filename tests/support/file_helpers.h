#pragma once
// Files as the tests look at them: the bytes whole, written whole, and their mode bits.

#include <sys/stat.h>
#ifdef _WIN32
#include "platform/base/codepage.h"
#include "platform/base/windows_paths.h"
#endif

#include <fstream>
#include <iterator>
#include <string>

namespace qelt::test {

// The bytes of the file; empty when it cannot be read.
inline std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The permission bits (0600, 0644, ...). On Windows the access list stands for them: a
// protected list that lets the owner alone in reads as 0600 for a file, 0700 for a folder.
inline unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
#ifdef _WIN32
    if (platform::windows::isOwnerOnly(platform::utf8ToGbk(path))) {
        return (info.st_mode & S_IFDIR) ? 0700u : 0600u;
    }
#endif
    return info.st_mode & 0777;
}

}  // namespace qelt::test
