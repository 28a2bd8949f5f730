#include "tests/support/temp_folder.h"

#include <cstdlib>
#ifdef _WIN32
#include <process.h>
#endif
#include <filesystem>
#include <stdexcept>

namespace qelt::test {

TempFolder::TempFolder() {
#ifdef _WIN32
    // No mkdtemp: a name with the process number and a counter, made where none is yet. The
    // program's paths use "/".
    static int counter = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        const std::filesystem::path folder =
            base / ("qelt-test-" + std::to_string(::_getpid()) + "-" + std::to_string(++counter));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            path_ = folder.generic_string();
            return;
        }
        if (error) throw std::runtime_error("cannot make a temporary folder: " + error.message());
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "qelt-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempFolder::~TempFolder() {
    // Kept for a look after a run that failed once in many (QELT_KEEP_TEST_FOLDERS=1).
    if (std::getenv("QELT_KEEP_TEST_FOLDERS")) return;
    std::error_code ignored;
    // A test may have taken the write right away to provoke a failure.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string sourceDir() {
    const char* dir = std::getenv("QELT_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string python3() {
    const char* override = std::getenv("QELT_PYTHON3");
    return override ? override : "/usr/bin/python3";
}

}  // namespace qelt::test
