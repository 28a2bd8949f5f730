#include "settings/settings_file.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "settings/settings_line.h"

namespace qelt {

namespace {

constexpr std::string_view kFileName = "/qelt.ini";
// The two mail accounts' passwords: the environment's or the keyring's, never the file's.
constexpr std::string_view kSecrets[] = {"DefaultMailPassword", "BackupMailPassword"};

// The name a line sets, as the load reads it; empty for comments, sections and other lines.
std::string_view nameOf(std::string_view line) {
    const std::optional<SettingLine> setting = ParseSettingLine(line);
    return setting ? setting->name : std::string_view{};
}

}  // namespace

Text SettingsWithValues(std::string_view content,
                        const std::vector<std::pair<Text, Text>>& utf8Values) {
    // A file written on Windows keeps its line ends.
    const std::string_view lineEnd = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::vector<bool> placed(utf8Values.size(), false);
    Text out;
    std::string_view rest = content;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view raw =
            rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(raw.size());
        std::string_view line = raw;
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The byte-order mark belongs to the file, not to the first name.
        std::string_view bare = line;
        const bool mark = out.empty() && bare.starts_with("\xEF\xBB\xBF");
        if (mark) bare.remove_prefix(3);
        const std::string_view name = nameOf(bare);
        auto it = std::find_if(utf8Values.begin(), utf8Values.end(),
                               [&](const auto& v) { return !name.empty() && v.first == name; });
        if (it == utf8Values.end()) {
            out += raw;
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(it - utf8Values.begin());
        if (placed[index]) continue;  // a later line of the same name would win at the load
        placed[index] = true;
        if (mark) out += "\xEF\xBB\xBF";
        out += it->first + "=" + it->second;
        out += lineEnd;
    }
    if (!out.empty() && !out.ends_with('\n')) out += lineEnd;
    for (std::size_t i = 0; i < utf8Values.size(); ++i) {
        if (placed[i]) continue;
        out += utf8Values[i].first + "=" + utf8Values[i].second;
        out += lineEnd;
    }
    return out;
}

SettingsWrite SaveSettingsValues(std::string_view dataFolder,
                                 const std::vector<std::pair<Text, Text>>& values) {
    std::vector<std::pair<Text, Text>> utf8Values;
    for (const auto& [name, value] : values) {
        if (std::find(std::begin(kSecrets), std::end(kSecrets), name) != std::end(kSecrets))
            return {false, GBK("邮箱密码不保存到文件")};
        if (name.empty() || value.find_first_of("\r\n") != Text::npos ||
            name.find_first_of("\r\n=#;[") != Text::npos) {
            return {false, GBK("设置值不能有换行：") + name};
        }
        utf8Values.emplace_back(name, platform::gbkToUtf8(value));
    }
    const Text path = Text(dataFolder) + Text(kFileName);
    const platform::FileContent file = platform::readFileContent(path);
    if (file.state == platform::FileContent::State::Unreadable) {
        return {false, GBK("无法读取文件：") + path +
                           (file.reason.empty() ? Text() : GBK("（") + file.reason + GBK("）"))};
    }
    if (!platform::createFolders(dataFolder, platform::FileAccess::OwnerOnly)) {
        return {false, GBK("无法保存文件：") + path};
    }
    const Text content =
        SettingsWithValues(std::string_view(file.bytes.data(), file.bytes.size()), utf8Values);
    if (!platform::replaceFile(path, content, platform::FileAccess::OwnerOnly)) {
        return {false, GBK("无法保存文件：") + path};
    }
    return {true, {}};
}

}  // namespace qelt
