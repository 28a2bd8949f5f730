#include "platform/base/data_folder_lock.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <aclapi.h>
#include <filesystem>

#include "platform/base/windows_paths.h"
#include "tests/support/file_helpers.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "tests/support/temp_folder.h"

namespace qelt::platform {
namespace {

using Outcome = DataFolderLock::Outcome;

#ifdef _WIN32
// A folder open to everyone: an access list granting Everyone full access, nothing inherited.
bool openToEveryone(const std::string& folder) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return false;
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    ACL* acl = nullptr;
    bool set = SetEntriesInAclW(1, &access, nullptr, &acl) == ERROR_SUCCESS;
    std::wstring path = windows::wideFromUtf8(folder);
    set = set &&
          SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
    LocalFree(acl);
    FreeSid(everyone);
    return set;
}

// The lock across processes on Windows is in data_folder_lock_win_test.cpp (no fork here).
// A folder made open to everyone before the program first ran is made the owner's alone, with
// every folder in it; a folder elsewhere is left as it is.
TEST(DataFolderLock, AnOpenFolderAndItsFoldersBecomeTheOwnersAlone) {
    test::TempFolder temp;
    const std::string folder = temp.file("data");
    const std::string elsewhere = temp.file("elsewhere");
    for (const std::string& made : {folder, folder + "/inbox", elsewhere}) {
        ASSERT_TRUE(std::filesystem::create_directory(test::fsPath(made)));
        ASSERT_TRUE(openToEveryone(made)) << made;
    }
    const DataFolderLock lock = DataFolderLock::TryAcquire(folder);
    ASSERT_TRUE(lock.Held()) << gbkToUtf8(lock.Reason());
    QELT_EXPECT_MODE(folder, 0700u);
    QELT_EXPECT_MODE(folder + "/inbox", 0700u);
    EXPECT_FALSE(windows::isOwnerOnly(utf8ToGbk(elsewhere)));
    test::noteSkippedCheck("a link in the folder left unfollowed",
                           "making one needs a privilege plain users lack on Windows");
}

TEST(DataFolderLock, AFolderOfAnotherAccountIsRefusedAndLeftAlone) {
    GTEST_SKIP() << "wine 8.0 runs everything as one account, and on Windows giving a folder to "
                    "another account needs an administrator";
}
#else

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
            // A start that hangs (on a pipe in the lock file's place) ends, and tells nothing.
            ::alarm(10);
            const DataFolderLock lock = DataFolderLock::TryAcquire(folder);
            ::alarm(0);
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

    // No folder can be made below a file, for root as for anyone.
    std::ofstream(temp.file("plain")) << "x";
    const DataFolderLock blocked = DataFolderLock::TryAcquire(temp.file("plain/data"));
    EXPECT_EQ(blocked.State(), Outcome::Failed);
    EXPECT_FALSE(blocked.Reason().empty());
    // The folder is what is locked: a folder where the lock file would be keeps nothing out.
    ::mkdir(temp.file("taken").c_str(), 0700);
    ::mkdir(temp.file("taken/qelt.lock").c_str(), 0700);
    EXPECT_EQ(DataFolderLock::TryAcquire(temp.file("taken")).State(), Outcome::Held);
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Whatever becomes of the lock file while the first program runs, a second one is refused:
// it is deleted, another file is renamed over it (as rsync does), or a link or a pipe stands
// in its place; and an earlier version that locks only the file keeps a new one out.
TEST(DataFolderLock, TheLockFileGoneOrReplacedKeepsASecondProgramOut) {
    test::TempFolder temp;
    const std::string folder = temp.file("data");
    const std::string file = folder + "/qelt.lock";
    const std::string outside = temp.file("outside");
    struct Case {
        const char* what;
        void (*change)(const std::string& file, const std::string& scratch);
    } cases[] = {
        {"deleted", [](const std::string& file, const std::string&) { ::unlink(file.c_str()); }},
        {"renamed over",
         [](const std::string& file, const std::string& scratch) {
             std::ofstream(scratch) << "";
             ::rename(scratch.c_str(), file.c_str());
         }},
        {"a link",
         [](const std::string& file, const std::string& scratch) {
             ::unlink(file.c_str());
             ::symlink(scratch.c_str(), file.c_str());
         }},
        {"a pipe",
         [](const std::string& file, const std::string&) {
             ::unlink(file.c_str());
             ::mkfifo(file.c_str(), 0600);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram first(folder);
        ASSERT_EQ(first.State(), Outcome::Held);
        c.change(file, outside);
        OtherProgram second(folder);
        EXPECT_EQ(second.State(), Outcome::Refused);
        first.Kill();
        std::remove(outside.c_str());
        ::unlink(file.c_str());
    }

    // An earlier version holds the lock file alone.
    std::ofstream(file) << "";
    const int older = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(older, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OtherProgram(folder).State(), Outcome::Refused);
    ::close(older);
    EXPECT_EQ(OtherProgram(folder).State(), Outcome::Held);
}

// A folder made open to everyone before the program first ran (or by another tool) is made the
// owner's alone, with every folder in it; a link in it is not followed.
TEST(DataFolderLock, AnOpenFolderAndItsFoldersBecomeTheOwnersAlone) {
    test::TempFolder temp;
    const std::string folder = temp.file("data");
    const std::string elsewhere = temp.file("elsewhere");
    for (const std::string& made :
         {folder, folder + "/inbox", folder + "/inbox/deeper", elsewhere}) {
        ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(made.c_str(), 0777), 0);
    }
    ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "/linked").c_str()), 0);
    const DataFolderLock lock = DataFolderLock::TryAcquire(folder);
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/inbox"), 0700u);
    EXPECT_EQ(modeOf(elsewhere), 0777u);
}

// A folder of another account, or one that holds a folder of another account, is refused,
// with whose it is, and left as it was: no lock file, no change of mode.
TEST(DataFolderLock, AFolderOfAnotherAccountIsRefusedAndLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
    constexpr uid_t kNobody = 65534;
    test::TempFolder temp;
    const std::string foreign = temp.file("foreign");
    const std::string mine = temp.file("mine");
    for (const std::string& made : {foreign, mine, mine + "/inbox"}) {
        ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(made.c_str(), 0777), 0);
    }
    ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((mine + "/inbox").c_str(), kNobody, kNobody), 0);
    struct Case {
        std::string folder;
        std::string refused;
    } cases[] = {{foreign, foreign}, {mine, mine + "/inbox"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const DataFolderLock lock = DataFolderLock::TryAcquire(c.folder);
        EXPECT_EQ(lock.State(), Outcome::NotOwned);
        EXPECT_EQ(lock.Path(), c.refused);
        EXPECT_NE(gbkToUtf8(lock.Reason()).find("属于另一个账户 nobody（用户号 65534）"),
                  std::string::npos)
            << gbkToUtf8(lock.Reason());
        EXPECT_EQ(modeOf(c.folder), 0777u);
        EXPECT_EQ(modeOf(c.refused), 0777u);
        struct stat info {};
        EXPECT_NE(::lstat((c.folder + "/qelt.lock").c_str(), &info), 0);
    }
}

#endif

}  // namespace
}  // namespace qelt::platform
