#pragma once
// One program per data folder. Two programs on one folder would both monitor and both
// deliver, and each would write its own lists over the other's. The first program holds an
// advisory lock on the folder itself for as long as it runs; a second one is refused. The
// system releases the lock when the holder ends in any way, a crash or a kill included, so no
// folder stays locked by a program that is gone.
//
// The lock is on the folder, not on a file in it: a file can be deleted, or another renamed
// over it (as rsync does), and a second program would then lock the new file while the first
// still runs. The lock file is locked too, for programs of earlier versions that lock only it.
//
// The folder is the seller's account's alone: one that another account owns (or that holds a
// folder another account owns) is refused before anything in it is touched, as others could
// change its files under the program; the program's own is made owner-only (0700), with every
// folder in it, whatever mode it was made with.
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
        Held,      // this process holds the folder now
        Refused,   // another process holds it
        Failed,    // the lock could not be taken at all (see Reason)
        NotOwned,  // the folder, or a folder in it, is another account's (Path, Reason)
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
    // The lock file (GBK); the folder when it could not be made or opened; for NotOwned, the
    // folder that is another account's.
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
