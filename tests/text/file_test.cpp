#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/file_helpers.h"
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
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteFile, JoinsTheBuffersAndReplacesTheOldContent) {
    test::TempFolder temp;
    const std::string path = temp.file("out.bin");
    ASSERT_TRUE(writeFile(path, {Bytes{'a', '\0'}, Bytes{}, Bytes{'b'}}));
    EXPECT_EQ(readFile(path), (Bytes{'a', '\0', 'b'}));
    ASSERT_TRUE(writeFile(path, "x"));
    EXPECT_EQ(contentOf(path), "x");
    ASSERT_TRUE(writeFile(path, std::vector<Bytes>{}));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(entriesIn(temp.path()), 1u);
}

TEST(WriteFile, FailuresGiveFalse) {
    test::TempFolder temp;
    EXPECT_FALSE(writeFile("", "x"));
    // A missing folder is not created, and the path then reads as nothing.
    EXPECT_FALSE(writeFile(temp.file("no/such.txt"), "x"));
    EXPECT_FALSE(fs::exists(temp.file("no")));
    EXPECT_TRUE(readFile(temp.file("no/such.txt")).empty());
    EXPECT_EQ(entriesIn(temp.path()), 0u);
}

// A save that dies half-way (here: the file-size limit, which holds for root too) must not
// cost the seller the rows saved before.
TEST(WriteFile, AFailedWriteKeepsTheOldFileWhole) {
    test::TempFolder temp;
    const std::string path = temp.file("rows.txt");
    ASSERT_TRUE(writeFile(path, "old rows\r\n"));
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool written = writeFile(path, Text(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(contentOf(path), "old rows\r\n");
    EXPECT_EQ(entriesIn(temp.path()), 1u);
}

TEST(ReadFile, EveryFailureIsEmpty) {
    test::TempFolder temp;
    EXPECT_TRUE(readFile("").empty());
    EXPECT_TRUE(readFile(temp.file("missing")).empty());
    EXPECT_TRUE(readFile(temp.path()).empty());
    std::ofstream(temp.file("empty")).close();
    EXPECT_TRUE(readFile(temp.file("empty")).empty());
}

TEST(RunDirectory, IsTheExecutablesFolderWithoutASeparatorAtTheEnd) {
    const Text folder = runDirectory();
    EXPECT_EQ(folder, fs::canonical("/proc/self/exe").parent_path().string());
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
}

}  // namespace
}  // namespace qelt
