#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_folder.h"
#include "text/text.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;
using test::contentOf;
using test::modeOf;
using test::put;

std::size_t entriesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(test::fsPath(folder)), fs::directory_iterator()));
}

TEST(WriteFile, JoinsTheBuffersAndReplacesTheOldContent) {
    test::TempFolder temp;
    const std::string path = temp.file("out.bin");
    ASSERT_TRUE(writeFile(path, {Bytes{'a', '\0'}, Bytes{}, Bytes{'b'}}));
    EXPECT_EQ(readFile(path), (Bytes{'a', '\0', 'b'}));
    ASSERT_TRUE(writeFile(path, "x"));
    EXPECT_EQ(contentOf(path), "x");
    ASSERT_TRUE(writeFile(path, std::vector<Bytes>{}));
    EXPECT_TRUE(fs::exists(test::fsPath(path)));
    EXPECT_EQ(fs::file_size(test::fsPath(path)), 0u);
    EXPECT_EQ(entriesIn(temp.path()), 1u);
}

TEST(WriteFile, FailuresGiveFalse) {
    test::TempFolder temp;
    EXPECT_FALSE(writeFile("", "x"));
    // A missing folder is not created, and the path then reads as nothing.
    EXPECT_FALSE(writeFile(temp.file("no/such.txt"), "x"));
    EXPECT_FALSE(fs::exists(test::fsPath(temp.file("no"))));
    EXPECT_TRUE(readFile(temp.file("no/such.txt")).empty());
    EXPECT_EQ(entriesIn(temp.path()), 0u);
}

// A save that dies half-way (here: the file-size limit, which holds for root too; a full disk
// on Windows) must not cost the seller the rows saved before.
TEST(WriteFile, AFailedWriteKeepsTheOldFileWhole) {
    test::FullDiskFolder temp;
    const std::string path = temp.file("rows.txt");
    ASSERT_TRUE(writeFile(path, "old rows\r\n"));
    if (const char* why = temp.Unavailable()) {
        test::noteSkippedCheck("a write that dies half-way", why);
        GTEST_SKIP() << why;
    }
    bool written = true;
    {
        test::FullDiskFolder::Fill full(temp, 1024);
        written = writeFile(path, Text(64 * 1024, 'x'));
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(contentOf(path), "old rows\r\n");
    EXPECT_EQ(entriesIn(temp.path()), 1u);
}

TEST(ReadFile, EveryFailureIsEmpty) {
    test::TempFolder temp;
    EXPECT_TRUE(readFile("").empty());
    EXPECT_TRUE(readFile(temp.file("missing")).empty());
    EXPECT_TRUE(readFile(temp.path()).empty());
    put(temp.file("empty"), "");
    EXPECT_TRUE(readFile(temp.file("empty")).empty());
}

TEST(RunDirectory, IsTheExecutablesFolderWithoutASeparatorAtTheEnd) {
    const Text folder = runDirectory();
#ifdef _WIN32
    // The program's own path as the system has it, with "/" as the program joins paths.
    wchar_t own[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string program = platform::windows::gbkPath(std::wstring_view(own, n));
    EXPECT_EQ(folder, program.substr(0, program.rfind('/')));
#else
    EXPECT_EQ(folder, fs::canonical("/proc/self/exe").parent_path().string());
#endif
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
}

}  // namespace
}  // namespace qelt
