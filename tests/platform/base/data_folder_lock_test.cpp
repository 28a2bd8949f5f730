#include "platform/base/data_folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace qelt::platform {
namespace {

using Outcome = DataFolderLock::Outcome;

// Another program on a folder: a process of its own that takes the lock, tells its outcome
// through a pipe and then waits to be killed.
class OtherProgram {
  public:
    explicit OtherProgram(const std::string& folder) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeEnds[0]);
            const DataFolderLock lock = DataFolderLock::TryAcquire(folder);
            const char outcome = static_cast<char>('0' + static_cast<int>(lock.State()));
            if (::write(pipeEnds[1], &outcome, 1) != 1) ::_exit(2);
            for (;;)
                ::pause();
        }
        ::close(pipeEnds[1]);
        char outcome = 0;
        if (pid_ > 0 && ::read(pipeEnds[0], &outcome, 1) == 1) {
            outcome_ = static_cast<Outcome>(outcome - '0');
        }
        ::close(pipeEnds[0]);
    }
    ~OtherProgram() { Kill(); }

    Outcome State() const { return outcome_; }
    // As a crash or the seller's kill would end it: no chance to release anything.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    Outcome outcome_ = Outcome::Failed;
};

TEST(DataFolderLock, ASecondProcessIsRefusedUntilTheFirstIsKilled) {
    test::TempFolder temp;
    const std::string folder = temp.file("data");
    OtherProgram first(folder);
    ASSERT_EQ(first.State(), Outcome::Held);
    {
        OtherProgram second(folder);
        EXPECT_EQ(second.State(), Outcome::Refused);
    }
    EXPECT_EQ(DataFolderLock::TryAcquire(folder).State(), Outcome::Refused);
    // Another folder is another program's business.
    EXPECT_EQ(DataFolderLock::TryAcquire(temp.file("other")).State(), Outcome::Held);

    first.Kill();
    DataFolderLock mine = DataFolderLock::TryAcquire(folder);
    EXPECT_EQ(mine.State(), Outcome::Held);
    EXPECT_TRUE(mine.Reason().empty());
    // Held also against a second start within this process, until it is let go.
    EXPECT_EQ(DataFolderLock::TryAcquire(folder).State(), Outcome::Refused);
    DataFolderLock moved = std::move(mine);
    EXPECT_EQ(DataFolderLock::TryAcquire(folder).State(), Outcome::Refused);
    { const DataFolderLock released = std::move(moved); }
    EXPECT_EQ(DataFolderLock::TryAcquire(folder).State(), Outcome::Held);
}

TEST(DataFolderLock, MakesAMissingFolderTheOwnersAloneAndTellsWhyItCannotLock) {
    test::TempFolder temp;
    const std::string folder = temp.file("fresh/data");
    {
        const DataFolderLock lock = DataFolderLock::TryAcquire(folder);
        EXPECT_TRUE(lock.Held());
        EXPECT_EQ(lock.Path(), folder + "/qelt.lock");
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // No folder can be made below a file, nor a lock file made where a folder stands; for
    // root as for anyone.
    std::ofstream(temp.file("plain")) << "x";
    ::mkdir(temp.file("taken").c_str(), 0700);
    ::mkdir(temp.file("taken/qelt.lock").c_str(), 0700);
    for (const std::string& blocked : {temp.file("plain/data"), temp.file("taken")}) {
        const DataFolderLock lock = DataFolderLock::TryAcquire(blocked);
        EXPECT_EQ(lock.State(), Outcome::Failed) << blocked;
        EXPECT_FALSE(lock.Reason().empty()) << blocked;
    }
}

}  // namespace
}  // namespace qelt::platform
