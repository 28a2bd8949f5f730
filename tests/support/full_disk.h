#pragma once
// A folder where a write can be made to die half-way, as on a full disk.
//
// Linux: a temporary folder, and while a Fill lives the process cannot make a file longer
// than the room (RLIMIT_FSIZE, which holds for root as well; the signal it would send is
// ignored, so the write fails instead).
//
// Windows has no file-size limit for a process: there the folder is on a small volume of its
// own (tests/windows/run mounts a 1 MB one as root and names its drive in QELT_SMALL_VOLUME),
// and a Fill fills that volume up to the room, so that a write gets the system's own
// ERROR_DISK_FULL. One test at a time holds the volume (a lock on it, across the test
// programs). Where there is no such volume the folder is a plain temporary one and
// Unavailable() says why.

#include <cstddef>
#include <memory>
#include <string>

#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace qelt::test {

class FullDiskFolder {
  public:
    FullDiskFolder();
    ~FullDiskFolder();
    FullDiskFolder(const FullDiskFolder&) = delete;
    FullDiskFolder& operator=(const FullDiskFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Why no write can be made to fail here, or nothing where one can.
    const char* Unavailable() const { return unavailable_; }

    // While it lives, a write that would take more than about room bytes fails: on Linux any
    // one file's length, on Windows what is left on the volume (in its blocks).
    class Fill {
      public:
        Fill(FullDiskFolder& folder, std::size_t room);
        ~Fill();
        Fill(const Fill&) = delete;
        Fill& operator=(const Fill&) = delete;

      private:
#ifdef _WIN32
        std::string filler_;
#else
        rlimit saved_{};
        void (*previous_)(int) = nullptr;
#endif
    };

  private:
    std::unique_ptr<TempFolder> temp_;  // where there is no volume (and always on Linux)
    std::string path_;
    const char* unavailable_ = nullptr;
#ifdef _WIN32
    void* lock_ = nullptr;  // the volume's lock file, held for the folder's life
    std::string volume_;
#endif
};

#ifndef _WIN32
inline FullDiskFolder::FullDiskFolder() : temp_(std::make_unique<TempFolder>()) {
    path_ = temp_->path();
}

inline FullDiskFolder::~FullDiskFolder() = default;

inline FullDiskFolder::Fill::Fill(FullDiskFolder&, std::size_t room) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = room;
    ::setrlimit(RLIMIT_FSIZE, &small);
}

inline FullDiskFolder::Fill::~Fill() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
}
#endif

}  // namespace qelt::test
