#pragma once
// One program per data folder. Two programs on one folder would both monitor and both
// deliver, and each would write its own lists over the other's. The first program holds an
// advisory lock on a file in the folder for as long as it runs; a second one is refused. The
// system releases the lock when the holder ends in any way, a crash or a kill included, so no
// folder stays locked by a program that is gone.
//
// Only programs that take this lock are kept out: every front end of the program takes it
// before it reads or writes anything in the folder.

#include <memory>
#include <string>
#include <string_view>

namespace qelt::platform {

// The lock file's name in the data folder.
inline constexpr std::string_view kDataFolderLockName = "qelt.lock";

class DataFolderLock {
  public:
    enum class Outcome {
        Held,     // this process holds the folder now
        Refused,  // another process holds it
        Failed,   // the lock could not be taken at all (see Reason)
    };

    // Takes the lock of the folder (a GBK path) without waiting, creating the folder (owner
    // only) when it is missing. Path is the folder itself when that failed.
    static DataFolderLock TryAcquire(std::string_view folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    // Releases the lock when it is held.
    ~DataFolderLock();

    Outcome State() const { return outcome_; }
    bool Held() const { return outcome_ == Outcome::Held; }
    // Why a Failed lock could not be taken, as the system tells it (GBK); empty otherwise.
    const std::string& Reason() const { return reason_; }
    // The lock file (GBK), or the folder when it could not be created.
    const std::string& Path() const { return path_; }

  private:
    struct Handle;
    DataFolderLock(Outcome outcome, std::string path, std::string reason,
                   std::unique_ptr<Handle> handle);

    Outcome outcome_;
    std::string path_;
    std::string reason_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace qelt::platform
