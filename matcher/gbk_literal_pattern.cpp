#include "matcher/gbk_literal_pattern.h"

namespace qelt {

namespace {

constexpr std::string_view kLazyGroup = "(.*?)";
constexpr std::string_view kMetacharacters = "\\^$.|?*+()[]{}";

}  // namespace

bool runsOnGbkBytes(std::string_view pattern, bool caseSensitive) {
    if (!caseSensitive || pattern.empty()) return false;
    bool atStart = true;
    bool afterGroup = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern.substr(i, kLazyGroup.size()) == kLazyGroup) {
            if (atStart || afterGroup) return false;
            afterGroup = true;
            i += kLazyGroup.size();
            continue;
        }
        const auto c = static_cast<unsigned char>(pattern[i]);
        if (c >= 0x80 || kMetacharacters.find(static_cast<char>(c)) != std::string_view::npos)
            return false;
        if (afterGroup && c >= 0x40) return false;
        atStart = false;
        afterGroup = false;
        ++i;
    }
    return !afterGroup;
}

}  // namespace qelt
