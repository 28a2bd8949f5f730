#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.

#include <string>

namespace qelt::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The project's source folder (tests find their fixtures and scripts there).
std::string sourceDir();
// Debian's own python3, which has the packages the test servers need.
std::string python3();

}  // namespace qelt::test
