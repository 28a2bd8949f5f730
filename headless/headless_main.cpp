// qelt-headless: the program without a window, and the seller's commands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_client.h"
#include "commands/folder_commands.h"
#include "headless/headless_service.h"
#include "settings/settings.h"

namespace {

int usage(int status) {
    // The program's own lines after the commands' (which a command's wrong words get too).
    const std::string text = qelt::ProgramUsage();
    std::fwrite(text.data(), 1, text.size(), status == 0 ? stdout : stderr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) return usage(qelt::kCommandUsage);
    if (qelt::IsHelpWord(words[0])) return usage(0);
    if (qelt::IsVersionWord(words[0])) {
        std::fputs("QELT 卡密自动发货 版本 " QELT_VERSION "\n", stdout);
        return 0;
    }
    if (qelt::AsksFor(words, qelt::Command::Service)) {
        qelt::ServiceOptions options;
        for (std::size_t i = 1; i < words.size(); ++i) {
            // For tests and the impatient: the wait between two scans, in milliseconds.
            if (words[i] == "--scan-every-ms" && i + 1 < words.size()) {
                options.scanEvery = std::chrono::milliseconds(std::atoi(words[++i].c_str()));
            } else {
                return usage(qelt::kCommandUsage);
            }
        }
        options.dataFolder = qelt::Settings::DataFolder();
        return qelt::RunService(options);
    }
    if (qelt::IsFolderCommand(words[0])) {
        return qelt::RunCommandLine(qelt::Settings::DataFolder(), words);
    }
    std::fprintf(stderr, "不认识的命令：%s\n", words[0].c_str());
    return usage(qelt::kCommandUsage);
}
