#pragma once
// A file that exists but that no read gets whole, made so that it stops root as well (the
// tests run as root, whom file modes do not stop):
//   "no_permission"  the content in a file of mode 000; while the object lives, root's file
//                    checks on this thread are made as nobody (setfsuid), and the folder is
//                    opened to others so that nobody reaches the file;
//   "read_error"     a link to /proc/self/mem, which opens and fails its first read (EIO), as
//                    a failing disk does;
//   "link_loop"      a link to itself (ELOOP).

#include <string>
#include <vector>

namespace qelt::test {

class UnreadableFile {
  public:
    static std::vector<std::string> Ways();

    UnreadableFile(std::string path, std::string way, const std::string& content);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // False when the way could not be set up here (nothing to test then).
    bool Ready() const { return ready_; }
    // Root's file checks as root again (more than once is fine).
    void StopActingAsNobody();
    // Whether the file is still what was made: the same content and mode, or the same link.
    // Call it after StopActingAsNobody.
    bool Untouched() const;

  private:
    std::string path_;
    std::string way_;
    std::string content_;
    bool ready_ = false;
    bool actingAsNobody_ = false;
};

}  // namespace qelt::test
