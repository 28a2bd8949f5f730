#include "platform/base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include "platform/base/windows_paths.h"
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

namespace qelt::platform {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::modeOf;
using test::put;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(test::fsPath(folder)))
        names.push_back(reinterpret_cast<const char*>(entry.path().filename().u8string().c_str()));
    return names;
}

TEST(Files, ReplaceWritesThePiecesAndReadGivesThemBack) {
    test::TempFolder temp;
    const std::string path = temp.file("a.txt");
    const std::string_view pieces[] = {"one", "", std::string_view("\0two", 4)};
    ASSERT_TRUE(replaceFile(path, pieces));
    EXPECT_EQ(contentOf(path), std::string("one\0two", 7));
    ASSERT_TRUE(replaceFile(path, "new"));
    EXPECT_EQ(contentOf(path), "new");
    const auto read = readWholeFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), "new");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"a.txt"});
}

TEST(Files, ReadingWhatIsNotThereGivesNothing) {
    test::TempFolder temp;
    EXPECT_FALSE(readWholeFile(""));
    EXPECT_FALSE(readWholeFile(temp.file("missing")));
    EXPECT_FALSE(readWholeFile(temp.path()));
    put(temp.file("empty"), "");
    ASSERT_TRUE(readWholeFile(temp.file("empty")));
    EXPECT_TRUE(readWholeFile(temp.file("empty"))->empty());
}

TEST(Files, AFileThatExistsButCannotBeReadWholeIsNotAMissingOne) {
    for (const std::string& way : test::UnreadableFile::Ways()) {
        SCOPED_TRACE(way);
        test::TempFolder temp;
        test::UnreadableFile file(temp.file("list.txt"), way, "row\r\n");
        if (!file.Ready()) {
            ADD_FAILURE() << "cannot make the file unreadable here";
            continue;
        }
        const FileContent read = readFileContent(temp.file("list.txt"));
        const bool whole = readWholeFile(temp.file("list.txt")).has_value();
        file.StopActingAsNobody();
        EXPECT_EQ(read.state, FileContent::State::Unreadable);
        EXPECT_TRUE(read.bytes.empty());
        EXPECT_FALSE(whole);
    }
    test::TempFolder temp;
    fs::create_directory(temp.file("folder"));
    put(temp.file("plain"), "x");
    put(temp.file("empty"), "");
    const struct {
        std::string path;
        FileContent::State state;
    } cases[] = {
        {temp.file("missing"), FileContent::State::Missing},
        // Nothing can be there when a file stands where a folder should.
        {temp.file("plain/list.txt"), FileContent::State::Missing},
        {temp.file("folder"), FileContent::State::Unreadable},
        {temp.file("empty"), FileContent::State::Read},
        {temp.file("plain"), FileContent::State::Read},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readFileContent(c.path).state, c.state) << c.path;
    EXPECT_EQ(readFileContent(temp.file("plain")).bytes, std::vector<char>{'x'});
}

#ifdef _WIN32
// What may stand in place of one of the program's files on Windows: a device (NUL in the data
// folder opens the system's device, not a file) is refused by every call with the reason, and
// nothing is written through it. Links need a privilege plain users lack, a pipe lives in the
// pipes' own namespace and not in a folder, and another account's file needs a second account.
TEST(Files, ALinkAPipeOrAnotherAccountsFileIsNoFileOfTheProgram) {
    test::TempFolder temp;
    const std::string device = temp.file("NUL");
    const FileContent read = readFileContent(device);
    EXPECT_EQ(read.state, FileContent::State::Unreadable);
    EXPECT_NE(gbkToUtf8(read.reason).find("是一个设备"), std::string::npos)
        << gbkToUtf8(read.reason);
    EXPECT_EQ(gbkToUtf8(dataFileProblem(device)).find("是一个设备"), 0u);
    EXPECT_FALSE(readWholeFile(device));
    EXPECT_FALSE(appendToFile(device, "KEY-SECRET\n"));
    EXPECT_FALSE(makeOwnerOnly(device));
    EXPECT_FALSE(replaceFile(device, "KEY-SECRET\n", FileAccess::OwnerOnly));
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{});
    test::noteSkippedCheck("a link in the file's place",
                           "making one needs a privilege plain users lack on Windows");
    test::noteSkippedCheck("a pipe in the file's place", "Windows has no pipe in a folder");
    test::noteSkippedCheck("another account's file", "wine 8.0 runs everything as one account");

    // A file the seller names is theirs to give; a read that fails part-way is still no file.
    test::UnreadableFile failing(temp.file("failing"), "read_error", "");
    if (failing.Ready()) {
        const FileContent failed = readChosenFile(temp.file("failing"));
        EXPECT_EQ(failed.state, FileContent::State::Unreadable);
        EXPECT_FALSE(failed.reason.empty());
    }
    EXPECT_EQ(readChosenFile(temp.file("absent")).state, FileContent::State::Missing);
}
#else
// What another account, or a mistake, may leave in place of one of the program's files: each
// is refused by every call with the reason, at once (a pipe's open would wait for a writer),
// and nothing outside the folder is read, written, created or changed through it.
TEST(Files, ALinkAPipeOrAnotherAccountsFileIsNoFileOfTheProgram) {
    // A read that waits ends the test binary: a plain failure, not a hang.
    ::alarm(30);
    test::TempFolder temp;
    const std::string outside = temp.file("outside");
    const std::string nowhere = temp.file("nowhere");
    struct Case {
        const char* what;
        bool (*plant)(const std::string& path, const std::string& outside,
                      const std::string& nowhere);
        const char* reason;  // in the told reason (UTF-8)
        bool regular;        // a regular file, which a replace may put its own file over
    } cases[] = {
        {"a link to a file outside",
         [](const std::string& p, const std::string& o, const std::string&) {
             return ::symlink(o.c_str(), p.c_str()) == 0;
         },
         "是一个链接", false},
        {"a link to nowhere",
         [](const std::string& p, const std::string&, const std::string& n) {
             return ::symlink(n.c_str(), p.c_str()) == 0;
         },
         "是一个链接", false},
        {"a link to /dev/zero",
         [](const std::string& p, const std::string&, const std::string&) {
             return ::symlink("/dev/zero", p.c_str()) == 0;
         },
         "是一个链接", false},
        {"a pipe",
         [](const std::string& p, const std::string&, const std::string&) {
             return ::mkfifo(p.c_str(), 0600) == 0;
         },
         "是一个命名管道", false},
        {"another account's file",
         [](const std::string& p, const std::string&, const std::string&) {
             put(p, "planted\n");
             return ::geteuid() == 0 && ::chmod(p.c_str(), 0666) == 0 &&
                    ::chown(p.c_str(), 65534, 65534) == 0;
         },
         "属于另一个账户", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(outside, "outside\n");
        ::chmod(outside.c_str(), 0644);
        const std::string path = temp.file("deliveries.journal");
        if (!c.plant(path, outside, nowhere)) {
            ::unlink(path.c_str());
            continue;  // another account needs root
        }
        struct stat planted {};
        ::lstat(path.c_str(), &planted);

        const FileContent read = readFileContent(path);
        EXPECT_EQ(read.state, FileContent::State::Unreadable);
        EXPECT_NE(gbkToUtf8(read.reason).find(c.reason), std::string::npos)
            << gbkToUtf8(read.reason);
        EXPECT_EQ(gbkToUtf8(dataFileProblem(path)).find(c.reason), 0u);
        EXPECT_FALSE(readWholeFile(path));
        EXPECT_FALSE(appendToFile(path, "KEY-SECRET\n"));
        EXPECT_FALSE(makeOwnerOnly(path));
        if (!c.regular) {
            EXPECT_FALSE(replaceFile(path, "KEY-SECRET\n", FileAccess::OwnerOnly));
        }

        EXPECT_EQ(contentOf(outside), "outside\n");
        EXPECT_EQ(modeOf(outside), 0644u);
        EXPECT_FALSE(fs::exists(nowhere));
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, planted.st_ino);
        EXPECT_EQ(after.st_mode, planted.st_mode);
        ::unlink(path.c_str());
    }
    ::alarm(0);

    // A file the seller names is theirs to give: a link is followed there, and a read that
    // fails part-way is still no file.
    ASSERT_EQ(::symlink(outside.c_str(), temp.file("chosen").c_str()), 0);
    const FileContent chosen = readChosenFile(temp.file("chosen"));
    ASSERT_EQ(chosen.state, FileContent::State::Read);
    EXPECT_EQ(std::string(chosen.bytes.begin(), chosen.bytes.end()), "outside\n");
    test::UnreadableFile failing(temp.file("failing"), "read_error", "");
    if (failing.Ready()) {
        const FileContent failed = readChosenFile(temp.file("failing"));
        EXPECT_EQ(failed.state, FileContent::State::Unreadable);
        EXPECT_FALSE(failed.reason.empty());
    }
    EXPECT_EQ(readChosenFile(temp.file("absent")).state, FileContent::State::Missing);
}

#endif

TEST(Files, LeftoverTemporariesOfAFileAreRemovedAndNothingElse) {
    test::TempFolder temp;
    const std::string path = temp.file("商品列表.txt");
    put(path, "kept");
    // What a replace killed before its rename leaves, beside names that only look alike.
    const std::string leftovers[] = {path + ".tmp-a1B2c3", path + ".tmp-XXXXXX"};
    for (const std::string& leftover : leftovers)
        put(leftover, "card keys");
    const std::vector<std::string> others = {
        "商品列表.txt", "商品列表.txt.tmp-short", "商品列表.txt.tmp-toolong1",
        "已出售商品.txt.tmp-a1B2c3", "x商品列表.txt.tmp-a1B2c3"};
    for (const std::string& name : others)
        put(temp.file(name), "");
    fs::create_directory(test::fsPath(path + ".tmp-folder"));

    removeLeftoverTemporaries(utf8ToGbk(path));
    std::vector<std::string> names = namesIn(temp.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = others;
    expected.push_back("商品列表.txt.tmp-folder");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    removeLeftoverTemporaries(temp.file("missing-folder/list.txt"));
}

TEST(Files, GbkPathsAreUtf8NamesOnDisk) {
    test::TempFolder temp;
    const std::string gbkPath = utf8ToGbk(temp.path()) + GBK("/数据/商品列表.txt");
    ASSERT_TRUE(createFolders(utf8ToGbk(temp.path()) + GBK("/数据")));
    ASSERT_TRUE(replaceFile(gbkPath, "x"));
    EXPECT_EQ(contentOf(temp.path() + "/数据/商品列表.txt"), "x");
    EXPECT_TRUE(fileExists(gbkPath));
    EXPECT_TRUE(readWholeFile(gbkPath));
}

TEST(Files, ReplaceIntoAMissingFolderFailsAndCreatesNothing) {
    test::TempFolder temp;
    EXPECT_FALSE(replaceFile(temp.file("missing/a.txt"), "x"));
    EXPECT_FALSE(fs::exists(temp.file("missing")));
    EXPECT_FALSE(replaceFile("", "x"));
}

TEST(Files, FailedReplaceLeavesTheOldFileWholeAndNoTemporaryFile) {
    test::FullDiskFolder temp;
    const std::string path = temp.file("records.txt");
    put(path, "old rows\r\n");
    if (const char* unavailable = temp.Unavailable()) GTEST_SKIP() << unavailable;
    {
        test::FullDiskFolder::Fill full(temp, 4096);
        EXPECT_FALSE(replaceFile(path, std::string(100000, 'x')));
    }
    EXPECT_EQ(contentOf(path), "old rows\r\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"records.txt"});
}

TEST(Files, AppendAddsToTheEndAndAFailedAppendLeavesNoPiece) {
    test::FullDiskFolder temp;
    const std::string path = temp.file("journal");
    ASSERT_TRUE(appendToFile(path, "one\n"));
    QELT_EXPECT_MODE(path, 0600u);  // what it holds is the seller's own
    ASSERT_TRUE(appendToFile(path, std::string_view("t\0o\n", 4)));
    EXPECT_EQ(contentOf(path), std::string("one\nt\0o\n", 8));
    if (const char* unavailable = temp.Unavailable()) {
        test::noteSkippedCheck("an append that dies half-way", unavailable);
    } else {
        test::FullDiskFolder::Fill full(temp, 4096);
        EXPECT_FALSE(appendToFile(path, std::string(100000, 'x')));
    }
    EXPECT_EQ(contentOf(path), std::string("one\nt\0o\n", 8));
    ASSERT_TRUE(appendToFile(path, "three\n"));
    EXPECT_EQ(contentOf(path), std::string("one\nt\0o\nthree\n", 14));

    EXPECT_FALSE(appendToFile(temp.file("missing/journal"), "x"));
    EXPECT_FALSE(appendToFile(temp.path(), "x"));
    EXPECT_FALSE(appendToFile("", "x"));
}

TEST(Files, ContentMadeWhileWrittenFailsAsAWholeOnAnyFailedPiece) {
    test::FullDiskFolder temp;
    const std::string path = temp.file("records.txt");
    const auto pieces = [](int count) {
        return [count](const PieceSink& put) {
            for (int i = 0; i < count; ++i)
                put(std::string(1000, static_cast<char>('a' + i % 26)));  // failures ignored
            return true;
        };
    };
    ASSERT_TRUE(replaceFileWith(path, pieces(3)));
    EXPECT_EQ(contentOf(path),
              std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c'));
    if (const char* unavailable = temp.Unavailable()) {
        test::noteSkippedCheck("a write that dies half-way", unavailable);
    } else {
        test::FullDiskFolder::Fill full(temp, 4096);
        EXPECT_FALSE(replaceFileWith(path, pieces(100)));
    }
    EXPECT_FALSE(replaceFileWith(path, [](const PieceSink&) { return false; }));
    EXPECT_EQ(contentOf(path).size(), 3000u);
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"records.txt"});
}

TEST(Files, ReplacingAFolderFailsAndLeavesIt) {
    test::TempFolder temp;
    fs::create_directory(temp.file("box"));
    put(temp.file("box/inside"), "kept");
    EXPECT_FALSE(replaceFile(temp.file("box"), "x"));
    EXPECT_EQ(contentOf(temp.file("box/inside")), "kept");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"box"});
}

TEST(Files, OwnerOnlyFilesAndKeptModes) {
    test::TempFolder temp;
    const std::string jar = temp.file("cookies");
    ASSERT_TRUE(replaceFile(jar, "secret", FileAccess::OwnerOnly));
    QELT_EXPECT_MODE(jar, 0600u);
    // A later plain replace keeps the restriction.
    ASSERT_TRUE(replaceFile(jar, "secret 2"));
    QELT_EXPECT_MODE(jar, 0600u);
#ifdef _WIN32
    EXPECT_EQ(contentOf(jar), "secret 2");
    test::noteSkippedCheck("a shared file's own mode kept by a replace",
                           "Windows has no mode bits (the access list stands for them)");
#else

    const std::string shared = temp.file("shared");
    put(shared, "x");
    ::chmod(shared.c_str(), 0640);
    ASSERT_TRUE(replaceFile(shared, "y"));
    EXPECT_EQ(modeOf(shared), 0640u);
    ASSERT_TRUE(makeOwnerOnly(shared));
    EXPECT_EQ(modeOf(shared), 0600u);
#endif
}

TEST(Files, FoldersWithTheirParents) {
    test::TempFolder temp;
    EXPECT_TRUE(createFolders(temp.file("a/b/c")));
    EXPECT_TRUE(isFolder(temp.file("a/b/c")));
    EXPECT_TRUE(createFolders(temp.file("a/b/c")));  // already there
    put(temp.file("plain"), "");
    EXPECT_FALSE(createFolders(temp.file("plain")));
    EXPECT_FALSE(createFolders(temp.file("plain/sub")));
    EXPECT_FALSE(createFolders(""));
    // Folders for secrets: those made are the owner's alone, those already there stay.
#ifdef _WIN32
    EXPECT_TRUE(createFolders(temp.file("a/d/e"), FileAccess::OwnerOnly));
    EXPECT_NE(modeOf(temp.file("a")), 0700u);
    QELT_EXPECT_MODE(temp.file("a/d"), 0700u);
    QELT_EXPECT_MODE(temp.file("a/d/e"), 0700u);
#else
    ::chmod(temp.file("a").c_str(), 0755);
    EXPECT_TRUE(createFolders(temp.file("a/d/e"), FileAccess::OwnerOnly));
    EXPECT_EQ(modeOf(temp.file("a")), 0755u);
    EXPECT_EQ(modeOf(temp.file("a/d")), 0700u);
    EXPECT_EQ(modeOf(temp.file("a/d/e")), 0700u);
#endif
}

TEST(Files, RemoveAndPathParts) {
    test::TempFolder temp;
    put(temp.file("f"), "");
    EXPECT_TRUE(removeFile(temp.file("f")));
    EXPECT_FALSE(fileExists(temp.file("f")));
    EXPECT_TRUE(removeFile(temp.file("f")));  // already gone

    EXPECT_EQ(parentFolder("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(parentFolder("/c.txt"), "/");
    EXPECT_EQ(parentFolder("c.txt"), "");
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string program = windows::gbkPath(std::wstring_view(self, n));
    EXPECT_EQ(executableFolder(), program.substr(0, program.rfind('/')));
#else
    EXPECT_EQ(executableFolder(), fs::canonical("/proc/self/exe").parent_path().string());
#endif
}

}  // namespace
}  // namespace qelt::platform
