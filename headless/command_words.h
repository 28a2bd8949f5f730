#pragma once
// The first words of the program's command line that need no window: `qelt` hands the process
// over to `qelt-headless` for them before it starts anything of Qt's.

#include <string_view>

namespace qelt {

inline constexpr std::string_view kHeadlessProgram = "qelt-headless";

// The first words that are commands of the seller (not monitoring).
inline bool IsFolderCommand(std::string_view word) {
    return word == "status" || word == "stock" || word == "sold" || word == "pending";
}

inline bool IsHeadlessWord(std::string_view word) {
    return word == "--headless" || IsFolderCommand(word);
}

// The exit status of the service, and of a command, when another program holds the data
// folder (and, for a command, takes no commands).
inline constexpr int kFolderInUse = 3;
// ... and when the data folder, or a folder in it, belongs to another account.
inline constexpr int kFolderNotOwned = 5;

}  // namespace qelt
