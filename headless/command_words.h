#pragma once
// The first words of the program's command line that need no window: `qelt` hands the process
// over to `qelt-headless` for them before it starts anything of Qt's.

#include <string_view>

namespace qelt {

inline constexpr std::string_view kHeadlessProgram = "qelt-headless";

inline bool IsHeadlessWord(std::string_view word) {
    return word == "--headless" || word == "status" || word == "stock" || word == "sold" ||
           word == "pending";
}

}  // namespace qelt
