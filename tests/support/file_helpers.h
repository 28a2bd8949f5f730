#pragma once
// Files as the tests look at them: the bytes whole, written whole, and their mode bits.

#include <sys/stat.h>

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

// The permission bits (0600, 0644, ...).
inline unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

}  // namespace qelt::test
