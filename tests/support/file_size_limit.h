#pragma once
// A write that dies half-way, as on a full disk: while a FileSizeLimit lives, the process
// cannot make a file longer than the limit (RLIMIT_FSIZE, which holds for root as well; the
// signal it would send is ignored, so the write fails instead).

#include <cstddef>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace qelt::test {

class FileSizeLimit {
  public:
    // Why no such limit can be set here, or nothing where it can.
    static const char* Unavailable() {
#ifdef _WIN32
        return "Windows has no file-size limit for a process, and a full disk needs a volume "
               "of its own, which only an administrator can make";
#else
        return nullptr;
#endif
    }

#ifdef _WIN32
    explicit FileSizeLimit(std::size_t) {}
#else
    explicit FileSizeLimit(std::size_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
#endif
  public:
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

}  // namespace qelt::test
