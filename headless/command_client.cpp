#include "headless/command_client.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "headless/command_inbox.h"
#include "headless/folder_commands.h"
#include "monitor/folder_start.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"

namespace qelt {

namespace {

void tell(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    if (!utf8.empty() && utf8.back() != '\n') std::fputc('\n', stderr);
}

int print(const CommandAnswer& answer) {
    std::FILE* out = answer.exitCode == 0 ? stdout : stderr;
    std::fwrite(answer.output.data(), 1, answer.output.size(), out);
    std::fflush(out);
    return answer.exitCode;
}

// With the folder's lock held: the start every front end makes, the command, its saves.
int runHere(const Text& dataFolder, const CommandRequest& request) {
    RecordStore store(dataFolder, [](const std::vector<Text>& paths) {
        for (const Text& path : paths)
            tell("无法保存文件：" + platform::gbkToUtf8(path));
    });
    const FolderStart start = StartDataFolder(store);
    if (start.ledgerUnreadable) {
        tell(platform::gbkToUtf8(LedgerUnreadableMessage(store.Ledger().Path())));
    }
    CommandSite site{store, dataFolder, std::nullopt, start.unreadableFiles, {}};
    const CommandAnswer answer = RunFolderCommand(request, site);
    store.WaitForWrites();
    return print(answer);
}

}  // namespace

int RunCommandLine(const Text& dataFolder, const std::vector<std::string>& words) {
    CommandRequest request{words, {}};
    std::string file;
    if (ReadsKeys(words, &file)) {
        if (file.empty()) {
            request.input.assign(std::istreambuf_iterator<char>(std::cin),
                                 std::istreambuf_iterator<char>());
        } else {
            const auto bytes = platform::readWholeFile(platform::utf8ToGbk(file));
            if (!bytes) {
                tell("无法读取文件：" + file);
                return kCommandFailed;
            }
            request.input.assign(bytes->data(), bytes->size());
        }
    }
    const platform::DataFolderLock lock = platform::DataFolderLock::TryAcquire(dataFolder);
    switch (lock.State()) {
        case platform::DataFolderLock::Outcome::Held:
            return runHere(dataFolder, request);
        case platform::DataFolderLock::Outcome::Failed:
            tell("无法锁定数据文件夹：" + platform::gbkToUtf8(lock.Path() + " " + lock.Reason()));
            return kCommandFailed;
        case platform::DataFolderLock::Outcome::Refused:
            break;
    }
    // A service looks at its inbox a few times a second; a stock add of many keys, or a
    // 待处理 action that mails, may take a while to answer.
    const SentCommand sent =
        SendToHolder(dataFolder, request, std::chrono::seconds(10), std::chrono::minutes(5));
    switch (sent.outcome) {
        case SentCommand::Outcome::Answered:
            return print(sent.answer);
        case SentCommand::Outcome::NotTaken:
            break;
        case SentCommand::Outcome::NoAnswer:
        case SentCommand::Outcome::CannotWrite:
            tell(sent.reason);
            return kCommandFailed;
    }
    tell("数据文件夹正由另一个QELT程序使用，它没有接受命令：" + platform::gbkToUtf8(dataFolder) +
         "\n请在那个程序中操作，或先关闭它。");
    return kCommandFolderInUse;
}

}  // namespace qelt
