#include "headless/headless_service.h"

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "alerts/alert_mail.h"
#include "alerts/daily_digest.h"
#include "alerts/webhook_push.h"
#include "commands/command_inbox.h"
#include "commands/command_words.h"
#include "commands/folder_commands.h"
#include "commands/service_log.h"
#include "delivery/delivery_health.h"
#include "delivery/folder_start.h"
#include "delivery/monitor_host.h"
#include "health/shop_health.h"
#include "mail/mail_failover.h"
#include "mail/mail_settings.h"
#include "mail/mail_template_holder.h"
#include "mail/mail_template_settings.h"
#include "monitor/monitor_control.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "monitor/session_pool_mail.h"
#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "platform/base/process_guard.h"
#include "platform/base/service_signals.h"
#include "platform/http/http_client.h"
#include "platform/net/secure_wipe.h"
#include "records/record_columns.h"
#include "session/service_parts.h"
#include "session/shop_session.h"
#include "session/step_loop.h"
#include "settings/settings.h"
#include "stock/stock_thresholds.h"
#include "unserved/unserved_rows.h"
#include "web/web_request.h"

namespace qelt {

namespace {

class Service {
  public:
    explicit Service(const ServiceOptions& options) : options_(options) {}
    int Run();

  private:
    // On the shop's one mail session: the login check, the relogin after a reread and every
    // delivery take turns on it.
    void logIn(SmtpSession& session, const MailAccount& account);

    ServiceOptions options_;
    ServiceState state_;
    Text password_;
    MailAccount account_;
    std::atomic<bool> stopping_{false};
};

void Service::logIn(SmtpSession& session, const MailAccount& account) {
    // Under the session's lock, as the window's login check: a delivery and a login take turns.
    MailLoginFailure failure;
    const bool loggedIn = ConnectMailAccount(session, account.provider, account.account, password_,
                                             account.server, &failure);
    const std::string text = loginText(loggedIn, failure);
    state_.MailLogin(text);
    LogLine("邮箱登录" + text + "：" + utf8(MailHost(account.provider, account.server)) + ":" +
            std::to_string(account.server.port));
}

int Service::Run() {
    const Text& folder = options_.dataFolder;
    // The folder's lock before anything of the folder is read or written, held until the
    // service has ended; then the settings, before any other thread: the mail password leaves
    // the environment there. The session's parts follow in its order; the service adds its
    // face: the loop of steps, the signals and the log.
    ShopSession shop(folder);
    const platform::DataFolderLock& lock = *shop.Lock();
    if (lock.State() == platform::DataFolderLock::Outcome::Refused) {
        LogGbk(GBK("另一个QELT程序正在使用数据文件夹：") + folder + GBK("，本程序不启动。"));
        return kFolderInUse;
    }
    if (lock.State() == platform::DataFolderLock::Outcome::NotOwned) {
        LogGbk(FolderNotOwnedMessage(lock.Path(), lock.Reason()));
        return kFolderNotOwned;
    }
    if (lock.State() == platform::DataFolderLock::Outcome::Failed) {
        LogGbk(GBK("无法锁定数据文件夹：") + lock.Path() + " " + lock.Reason() +
               GBK("；请确认没有另一个QELT程序在使用它。"));
    }
    const Settings& settings = shop.GetSettings();
    password_ = settings.Value("DefaultMailPassword");
    account_ = accountOf(settings);

    StepLoop loop;
    bool rereadAsked = false;
    // Before any other thread too, so that only the watch thread takes the signals.
    platform::ServiceSignals signals([&](platform::ServiceSignal signal) {
        loop.Post([&, signal] {
            if (signal == platform::ServiceSignal::Reread) {
                rereadAsked = true;
            } else if (!stopping_.exchange(true)) {
                LogLine("收到停止信号：等正在进行的发货结束后停止");
            }
        });
    });

    LogLine("启动：数据文件夹 " + utf8(folder));
    platform::setHttpCaFile(settings.Value("CaFile"));
    // The sign-in as the window keeps it: the session cookies of a sign-in without expiry too.
    const OpenedCookieJar jar =
        shop.OpenSignIn([](const std::string& path) { LogGbk(GBK("无法保存文件：") + path); });
    if (!jar.read) {
        LogGbk(GBK("无法读取文件：") + jar.path + GBK("（登录状态）") +
               platform::dataFileProblem(jar.path));
    }

    const FolderStart& start = shop.OpenRecords(
        [](const std::vector<Text>& paths) {
            for (const Text& path : paths)
                LogGbk(GBK("无法保存文件：") + path);
        },
        [&loop](std::function<void()> report) { loop.Post(std::move(report)); });
    RecordStore& store = shop.Store();
    if (start.settled) LogLine("上次中断的发货已按发货日志整理");
    if (start.ledgerUnreadable) LogGbk(LedgerUnreadableMessage(store.Ledger().Path()));
    // A line, not a refusal: an unattended start must go on, and some repeats are on purpose.
    if (start.stockRepeats.rows > 0) LogGbk(StockRepeatsMessage(start.stockRepeats));
    if (!start.unreadableFiles.empty()) {
        LogGbk(UnreadableFilesMessage(start.unreadableFiles) + GBK("请检查文件后再启动。"));
        return kServiceUnreadableFiles;
    }

    MonitorBoxTexts boxes = boxesOf(settings);
    ServiceHost host(loop, store, boxes);
    // The shop's state as the worker sees it, each change logged; the alert mails to the
    // seller go out as the window's do, over the same session.
    ShopHealth& health = shop.OpenHealth();
    if (!health.HistoryProblem().empty()) LogGbk(health.HistoryProblem());
    health.OnUnread(
        [](const UnreadEvent& event) { LogGbk(UnreadPaymentsText(event.count, event.since)); });
    health.OnChange([](const HealthReport& report) {
        LogLine("状态：" + utf8(ShopStateText(report.state)) +
                (report.detail.empty() ? std::string() : "：" + utf8(report.detail)));
    });
    // Its end waits for an alert mail under way: the service's stop may.
    shop.OpenAlerts(/*leaveMailAtEnd=*/false);
    // The phone push beside them: its address is never logged.
    if (shop.Push())
        LogGbk(GBK("手机推送：") + MaskedPushAddress(PushSettings::From(settings).address));
    // The daily digest, looked at by the loop below, which owns the lists it reads.
    const auto digestTick = [&] {
        const ShopSession::DigestLook look = shop.LookAtDigest();
        if (look.handed) LogLine("每日汇总邮件已交给发送");
        if (!look.problem.empty()) LogGbk(look.problem);
    };
    LoggedPage page(settings.Value("RecordPageAddress"));
    // The second account, when one is set, behind the first (mail/mail_failover.h). Read once:
    // a reread names its changes for the next start.
    // A server that keeps one mail waiting holds that session alone: the next buyers' mails
    // go over others opened beside it (monitor/session_pool_mail.h), on each account.
    std::shared_ptr<MailSender> delivery = std::make_shared<SessionPoolMail>(
        shop.Mail(), std::make_shared<SessionMail>(shop.Mail()),
        [](SmtpSession& beside) { return std::make_shared<SessionMail>(beside); });
    if (const Text backupAccount = settings.Value("BackupMailAccount"); !backupAccount.empty()) {
        const Text provider = settings.Value("BackupMailProvider");
        const MailServerSettings server = MakeBackupMailServer(
            provider, settings.Value("BackupMailServer"), settings.Value("BackupMailPort"),
            settings.Value("BackupMailSecurity"), settings.Value("CaFile"));
        const Text address = backupAccount + provider;
        auto choice =
            std::make_shared<MailAccountChoice>(account_.account + account_.provider, address);
        ReportMailAccounts(*choice, health, [](const MailAccountInUse& inUse) {
            LogLine("发货邮箱改为" + utf8(MailAccountInUseText(inUse)));
        });
        Text password = settings.Value("BackupMailPassword");
        delivery = std::make_shared<FailoverMail>(
            delivery,
            std::make_shared<SessionPoolMail>(
                shop.BackupMail(),
                std::make_shared<LoggingInMail>(shop.BackupMail(), provider, backupAccount,
                                                SecretText(password), server),
                [](SmtpSession& beside) { return std::make_shared<SessionMail>(beside); }),
            address, choice);
        platform::wipeString(password);
        LogLine("备用邮箱：" + utf8(address) + "（" + utf8(MailHost(provider, server)) + ":" +
                std::to_string(server.port) + "），主邮箱未能发出的邮件由它发送");
    }
    LoggedMail mail(*delivery);
    std::future<void> relogin;
    // An account to log in once the login under way has ended (this thread never waits for
    // one: a login waits for the delivery under way, which may take minutes).
    std::optional<MailAccount> nextLogin;
    auto startLogin = [&] {
        if (!nextLogin || stopping_) return;
        if (relogin.valid() &&
            relogin.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        const MailAccount account = *nextLogin;
        nextLogin.reset();
        // On a thread of its own: the session's lock lets a delivery under way finish first.
        // The mails name the new account from the moment the session holds its login.
        relogin = std::async(std::launch::async, [this, &shop, &loop, &boxes, account] {
            logIn(shop.Mail(), account);
            loop.Post([&boxes, account] {
                boxes.mailAccount = account.account;
                boxes.mailProvider = account.provider;
            });
        });
    };

    // The 待处理 actions of the commands, served by the worker between scans; each answer goes
    // back to the command that asked, from the loop's thread.
    shop.OpenDesk();
    const std::shared_ptr<MailTemplateHolder>& templates = shop.Templates();
    UnservedDesk& desk = shop.Desk();
    PendingReplies waiting;
    desk.SetAnswer([&loop, &waiting](const UnservedAnswer& answer) {
        loop.Post([&waiting, answer] {
            if (answer.restock) {
                // Told when a restock met payments waiting for it.
                if (answer.delivered > 0) {
                    LogGbk(GBK("补货：") + answer.message);
                }
                return;
            }
            LogGbk(GBK("待处理操作：") + answer.message);
            waiting.Answer(answer);
        });
    });

    CommandInbox& inbox = shop.Inbox();
    inbox.Open();
    MonitorControl& control = shop.OpenMonitor([&loop] { loop.Post([] {}); });
    const MailAccount firstAccount = account_;
    control.Start([&](StopRequest& stop, const std::function<void()>& waitForPrevious) {
        // Monitoring starts once the login check has ended, whatever its outcome: the first
        // delivery then finds the session logged in, and a failed login is told and retried
        // by each mail.
        logIn(shop.Mail(), firstAccount);
        const long long every = options_.scanEvery.count();
        WorkerContext context = shop.MakeWorkerContext(
            {host, page, mail, /*unattended=*/true, static_cast<int>(every), 0}, stop,
            waitForPrevious);
        context.mailsAtOnce = kMailSessionsAtOnce;
        if (!stop.Raised()) LogLine("开始监控");
        MonitorWorker(context);
    });

    auto rereadNow = [&] {
        rereadAsked = false;
        Settings fresh = Settings::Load(folder);
        // A file gone or unreadable says nothing of the seller's settings: its defaults would
        // send the scans to the default record page and the mails through an unknown server.
        if (!fresh.UnreadReason().empty()) {
            const Text why = folder + GBK("/qelt.ini：") + fresh.UnreadReason();
            state_.SettingsUnread(utf8(why));
            LogGbk(GBK("无法重新读取设置：") + why + GBK("；仍使用原来的设置"));
            return;
        }
        state_.SettingsUnread({});
        templates->Set(MailTemplatesFromSettings(
            [&fresh](std::string_view name) { return fresh.Value(name); }));
        page.SetAddress(fresh.Value("RecordPageAddress"));
        health.SetProductStockLowThresholds(
            ParseProductThresholds(fresh.Value(kProductThresholdsSetting)));
        // Read once at the start, by the parts that hold them.
        for (const char* name :
             {"BuyerMailSuffix", "CaFile", "AlertMailAddress", "StockLowThreshold", "SaleNotice",
              "PushAddress", "PushKind", "PushBody", "DailyDigest", "DigestTime",
              "BackupMailProvider", "BackupMailAccount", "BackupMailServer", "BackupMailPort",
              "BackupMailSecurity"}) {
            if (fresh.Value(name) != settings.Value(name)) {
                LogLine(std::string(name) + " 的改动在下次启动时生效");
            }
        }
        const MailAccount account = accountOf(fresh);
        if (!(account == account_)) {
            account_ = account;
            // The newest account only: a login still under way is followed by this one.
            nextLogin = account;
        }
        LogLine("设置已重新读取");
    };

    // A stock add: its keys read and checked on a thread of its own, then put into the list a
    // chunk a step of this loop, so that a payment's steps come between two chunks and never
    // wait for the whole file. One at a time: each checks its keys against the lists as the
    // adds before it left them.
    std::future<void> adding;
    std::atomic<bool> addCancel{false};
    bool addUnderWay = false;
    auto siteNow = [&] {
        return CommandSite{store,
                           folder,
                           MonitoringStatus{state_.Summary(stopping_, health.Now())},
                           {},
                           [&desk](const Text& identifier, const Text& price) {
                               desk.Restocked(identifier, price);
                           }};
    };
    auto startStockAdd = [&](StockAddOrder order, CommandInbox::Reply reply) {
        order.input.known =
            CopyKnownKeys(store.List(ListKind::Products), store.List(ListKind::Sold));
        addUnderWay = true;
        auto shared = std::make_shared<StockAddOrder>(std::move(order));
        adding = std::async(std::launch::async, [&, shared, reply = std::move(reply)] {
            auto addition =
                std::make_shared<StockAddition>(PrepareStockAdd(*shared, &addCancel), shared->skip,
                                                std::set<std::pair<Text, Text>>{});
            auto step = std::make_shared<std::function<void()>>();
            *step = [&, shared, reply, addition, step] {
                if (addition->Step(store.List(ListKind::Products))) {
                    loop.Post(*step);
                    return;
                }
                CommandSite site = siteNow();
                reply(FinishStockAdd(*shared, *addition, site));
                addUnderWay = false;
                *step = {};  // the step held itself
            };
            // The waiting payments are read when the rows go in, not when the file was read.
            loop.Post([&, shared, addition, step] {
                addition->SetWaited(ProductsWaitedFor(store.List(ListKind::Unserved)));
                (*step)();
            });
        });
    };

    auto serveCommands = [&] {
        inbox.ServeLater([&](const CommandRequest& request, CommandInbox::Reply reply) {
            CommandSite site = siteNow();
            // What `find` looks for may be a card key, which no log line holds: its verb alone.
            const bool second = request.words.size() > 1 && !AsksFor(request.words, Command::Find);
            LogLine("命令：" + (request.words.empty() ? std::string() : request.words[0]) +
                    (second ? " " + request.words[1] : std::string()));
            if (ReadsKeys(request.words, nullptr)) {
                CommandAnswer refused;
                std::optional<StockAddOrder> order = StockAddOf(request, site, refused);
                if (!order || addUnderWay || stopping_) {
                    reply(!order ? refused
                          : stopping_
                              ? CommandAnswer{kCommandFailed, "服务正在停止，卡密未添加\n"}
                              : CommandAnswer{kCommandFailed, "正在添加另一批卡密，请稍后再试\n"});
                    return;
                }
                startStockAdd(std::move(*order), std::move(reply));
                return;
            }
            if (!IsPendingAction(request)) {
                reply(RunFolderCommand(request, site));
                return;
            }
            CommandAnswer refused;
            const std::optional<UnservedRequest> asked = PendingAction(request, site, refused);
            if (!asked || stopping_) {
                reply(asked ? CommandAnswer{kCommandFailed, "服务正在停止，请稍后再试\n"}
                            : refused);
                return;
            }
            waiting.Add(*asked, std::move(reply));
            desk.Ask(*asked);
        });
    };

    bool stopAsked = false;
    loop.Run(
        [&] {
            if (rereadAsked) rereadNow();
            digestTick();
            startLogin();
            if (stopping_ && !stopAsked) {
                stopAsked = true;
                addCancel = true;
                control.StopAll();
            }
            return stopAsked && control.AllEnded() && !addUnderWay;
        },
        options_.inboxEvery, serveCommands);
    if (relogin.valid()) relogin.wait();
    if (adding.valid()) adding.wait();
    waiting.FailAll({kCommandFailed, "服务已停止，操作可能未完成；请用 qelt pending 查看\n"});
    // No delivery is under way any more: once the files are written the journal is spent.
    store.SaveAllThenClearJournal();
    // The last changes of state kept for the next start and for status.
    health.Flush();
    LogLine("已停止");
    return 0;
}

}  // namespace

int RunService(const ServiceOptions& options) {
    // Before the service holds anything worth hiding.
    platform::forbidCoreDumps();
    Service service(options);
    return service.Run();
}

}  // namespace qelt
