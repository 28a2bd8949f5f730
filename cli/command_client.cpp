#include "cli/command_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

#include "commands/command_inbox.h"
#include "commands/command_words.h"
#include "commands/folder_commands.h"
#include "delivery/folder_start.h"
#include "health/shop_health.h"
#include "mail/mail_settings.h"
#include "monitor/monitor_worker.h"
#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/file_pieces.h"
#include "platform/base/files.h"
#include "session/service_parts.h"
#include "settings/settings.h"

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

// A 待处理 action with no program on the folder: this process serves it as the window does
// while monitoring is stopped, on this thread, with the settings' mail account for the
// actions that mail (logged in first, the password from QELT_MAIL_PASSWORD).
CommandAnswer servePendingHere(const Settings& settings, RecordStore& store,
                               const UnservedRequest& asked) {
    SmtpSession session;
    if (PendingActionMails(asked.action)) {
        MailLoginFailure failure;
        const MailServerSettings server = serverOf(settings);
        if (!ConnectMailAccount(session, settings.Value("DefaultMailProvider"),
                                settings.Value("DefaultMailAccount"),
                                settings.Value("DefaultMailPassword"), server, &failure)) {
            tell("邮箱登录" + loginText(false, failure));
        }
    }
    StepLoop loop;
    const MonitorBoxTexts boxes = boxesOf(settings);
    ServiceHost host(loop, store, boxes);
    RecordPageSource page(settings.Value("RecordPageAddress"));
    SessionMail mail(session);
    StopRequest stop;
    WorkerContext context{host, page, mail, settings.Value("BuyerMailSuffix"), stop, {}};
    UnservedDesk desk;
    context.desk = &desk;
    std::optional<UnservedAnswer> answered;
    desk.SetAnswer([&answered](const UnservedAnswer& answer) {
        if (!answer.restock) answered = answer;
    });
    desk.Ask(asked);
    ServeUnserved(context);
    if (!answered) return {kCommandFailed, "操作没有结果\n"};
    return PendingAnswer(*answered);
}

// With the folder's lock held: the start every front end makes, the command, its saves.
int runHere(const Text& dataFolder, const Settings& settings, const CommandRequest& request) {
    RecordStore store(dataFolder, [](const std::vector<Text>& paths) {
        for (const Text& path : paths)
            tell("无法保存文件：" + platform::gbkToUtf8(path));
    });
    const FolderStart start = StartDataFolder(store, FolderUse::Command);
    if (start.ledgerUnreadable) {
        tell(platform::gbkToUtf8(LedgerUnreadableMessage(store.Ledger().Path())));
    }
    CommandSite site{store, dataFolder, std::nullopt, start.unreadableFiles, {}};
    if (request.words.size() == 1 && AsksFor(request.words, Command::Status)) {
        // The last change the history keeps, before monitoring stopped (未监控) or the
        // program ended without a word.
        const std::vector<HealthReport> history = ShopHealth(dataFolder).History();
        for (auto change = history.rbegin(); change != history.rend(); ++change) {
            if (change->state == ShopState::Idle || change->note) continue;
            site.lastState = "上次监控时的状态：" + utf8(ShopStateText(change->state)) + "（自 " +
                             utf8(change->since) + "）" +
                             (change->detail.empty() ? std::string() : "：" + utf8(change->detail));
            break;
        }
    }
    CommandAnswer answer;
    if (IsPendingAction(request)) {
        CommandAnswer refused;
        const std::optional<UnservedRequest> asked = PendingAction(request, site, refused);
        answer = asked ? servePendingHere(settings, store, *asked) : refused;
        // As the window and the service end: a delivery this command made leaves no journal
        // for the next start to settle again.
        store.SaveAllThenClearJournal();
    } else {
        answer = RunFolderCommand(request, site);
        store.WaitForWrites();
    }
    return print(answer);
}

// How long the holder has to take a request before the command takes it back: 10 s, or the
// milliseconds QELT_COMMAND_TAKE_WITHIN_MS gives (a holder known to serve no inbox).
std::chrono::milliseconds takeWithin() {
    const char* given = std::getenv("QELT_COMMAND_TAKE_WITHIN_MS");
    if (given && *given) {
        char* end = nullptr;
        const long milliseconds = std::strtol(given, &end, 10);
        if (*end == '\0' && milliseconds > 0) return std::chrono::milliseconds(milliseconds);
    }
    return std::chrono::seconds(10);
}

}  // namespace

int RunCommandLine(const Text& dataFolder, const std::vector<std::string>& words) {
    // Before any thread of the store's: the mail password leaves the environment here.
    const Settings settings = Settings::Load(dataFolder);
    CommandRequest request{words, {}};
    std::string file;
    if (ReadsKeys(words, &file)) {
        if (file.empty()) {
            request.input.assign(std::istreambuf_iterator<char>(std::cin),
                                 std::istreambuf_iterator<char>());
        } else {
            // Named where it is, from this process's folder: the holder reads it a piece at a
            // time, as this process does with no holder.
            const std::string absolute =
                platform::isAbsoluteName(file) ? file : platform::currentFolder() + "/" + file;
            request.keysFile = platform::utf8ToGbk(absolute);
            if (!FileStockSource(request.keysFile).Opened()) {
                tell("无法读取文件：" + file);
                return kCommandFailed;
            }
        }
    }
    const platform::DataFolderLock lock = platform::DataFolderLock::TryAcquire(dataFolder);
    switch (lock.State()) {
        case platform::DataFolderLock::Outcome::Held:
            return runHere(dataFolder, settings, request);
        case platform::DataFolderLock::Outcome::Failed:
            tell("无法锁定数据文件夹：" + platform::gbkToUtf8(lock.Path() + " " + lock.Reason()));
            return kCommandFailed;
        case platform::DataFolderLock::Outcome::NotOwned:
            tell(platform::gbkToUtf8(FolderNotOwnedMessage(lock.Path(), lock.Reason())));
            return kFolderNotOwned;
        case platform::DataFolderLock::Outcome::Refused:
            break;
    }
    // A service looks at its inbox a few times a second; a stock add of many keys, or a
    // 待处理 action that mails, may take a while to answer.
    const SentCommand sent =
        SendToHolder(dataFolder, request, takeWithin(), std::chrono::minutes(5));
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
    return kFolderInUse;
}

}  // namespace qelt
