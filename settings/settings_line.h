#pragma once
// One line of qelt.ini as the load reads it, shared by the load and by the write-back, so
// that the write replaces exactly the line the next load would take the value from.

#include <cctype>
#include <optional>
#include <string_view>

namespace qelt {

inline std::string_view TrimmedSettingText(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

struct SettingLine {
    std::string_view name;
    std::string_view value;
};

// Name=value, both trimmed; nothing for an empty line, a comment ("#", ";"), a section
// ("[...]") or a line without "=".
inline std::optional<SettingLine> ParseSettingLine(std::string_view line) {
    line = TrimmedSettingText(line);
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') {
        return std::nullopt;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return SettingLine{TrimmedSettingText(line.substr(0, equals)),
                       TrimmedSettingText(line.substr(equals + 1))};
}

}  // namespace qelt
