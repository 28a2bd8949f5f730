#pragma once
// A file read a piece at a time, from its start as often as asked: a card-key file of
// 300 MB is read twice (its encoding, then its keys) through one buffer, never whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelt::platform {

class FilePieces {
  public:
    enum class Opened { Yes, Missing, Unreadable };
    // path: GBK, as every path above this layer.
    explicit FilePieces(std::string_view path);
    ~FilePieces();
    FilePieces(const FilePieces&) = delete;
    FilePieces& operator=(const FilePieces&) = delete;

    Opened State() const { return state_; }
    // The size when it was opened, for the share read so far.
    std::uint64_t Size() const { return size_; }
    // Up to size bytes into buffer: how many (0 at the end); nothing on a read error.
    std::optional<std::size_t> Read(char* buffer, std::size_t size);
    // Back to the first byte.
    bool Rewind();

  private:
    int fd_ = -1;
    Opened state_ = Opened::Missing;
    std::uint64_t size_ = 0;
};

// The process's current folder (UTF-8, as the system has it), for a relative name given on
// the command line; empty when it cannot be told.
std::string currentFolder();

}  // namespace qelt::platform
