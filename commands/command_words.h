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

inline bool IsHelpWord(std::string_view word) {
    return word == "--help" || word == "-h";
}
inline bool IsVersionWord(std::string_view word) {
    return word == "--version";
}

// Every first word the window has no use for: the service, the commands, the help and the
// version, and any other word that is no option (a mistyped command), which qelt-headless
// answers with the usage. Only options (Qt's own, such as -platform) start the window: a
// server without a display is told what it asked, not stopped by Qt.
inline bool IsHeadlessWord(std::string_view word) {
    return word == "--headless" || IsFolderCommand(word) || IsHelpWord(word) ||
           IsVersionWord(word) || !word.starts_with('-');
}

// The exit status of the service, and of a command, when another program holds the data
// folder (and, for a command, takes no commands).
inline constexpr int kFolderInUse = 3;
// ... and when the data folder, or a folder in it, belongs to another account.
inline constexpr int kFolderNotOwned = 5;

}  // namespace qelt
