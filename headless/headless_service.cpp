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
#include "commands/command_inbox.h"
#include "commands/command_words.h"
#include "commands/folder_commands.h"
#include "commands/service_log.h"
#include "delivery/folder_start.h"
#include "delivery/monitor_host.h"
#include "health/shop_health.h"
#include "mail/mail_settings.h"
#include "mail/mail_template_holder.h"
#include "mail/mail_template_settings.h"
#include "monitor/monitor_control.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "platform/base/process_guard.h"
#include "platform/base/service_signals.h"
#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "records/record_columns.h"
#include "session/service_parts.h"
#include "session/shop_session.h"
#include "session/step_loop.h"
#include "settings/settings.h"
#include "unserved/unserved_rows.h"
#include "web/cookie_jar.h"
#include "web/web_request.h"

namespace qelt {

namespace {

class Service {
  public:
    explicit Service(const ServiceOptions& options) : options_(options) {}
    int Run();

  private:
    void logIn(const MailAccount& account);

    ServiceOptions options_;
    ServiceState state_;
    // The one mail session: the login check, the relogin after a reread and every delivery.
    SmtpSession session_;
    Text password_;
    MailAccount account_;
    std::unique_ptr<Settings> settings_;
    std::atomic<bool> stopping_{false};
};

void Service::logIn(const MailAccount& account) {
    // Under the session's lock, as the window's login check: a delivery and a login take turns.
    MailLoginFailure failure;
    const bool loggedIn = ConnectMailAccount(session_, account.provider, account.account, password_,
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
    // the environment there.
    ShopSession shop(folder);
    const platform::DataFolderLock& lock = shop.Lock();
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
    settings_ = std::make_unique<Settings>(shop.GetSettings());
    password_ = settings_->Value("DefaultMailPassword");
    account_ = accountOf(*settings_);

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
    platform::setHttpCaFile(settings_->Value("CaFile"));
    // The sign-in as the window keeps it: the session cookies of a sign-in without expiry too.
    const OpenedCookieJar jar =
        shop.OpenSignIn([](const std::string& path) { LogGbk(GBK("无法保存文件：") + path); });
    if (!jar.read) {
        LogGbk(GBK("无法读取文件：") + jar.path + GBK("（登录状态）") +
               platform::dataFileProblem(jar.path));
    }

    RecordStore store(
        folder,
        [](const std::vector<Text>& paths) {
            for (const Text& path : paths)
                LogGbk(GBK("无法保存文件：") + path);
        },
        [&loop](std::function<void()> report) { loop.Post(std::move(report)); });
    const FolderStart start = StartDataFolder(store);
    if (start.settled) LogLine("上次中断的发货已按发货日志整理");
    if (start.ledgerUnreadable) LogGbk(LedgerUnreadableMessage(store.Ledger().Path()));
    // A line, not a refusal: an unattended start must go on, and some repeats are on purpose.
    if (start.stockRepeats.rows > 0) LogGbk(StockRepeatsMessage(start.stockRepeats));
    if (!start.unreadableFiles.empty()) {
        LogGbk(UnreadableFilesMessage(start.unreadableFiles) + GBK("请检查文件后再启动。"));
        return kServiceUnreadableFiles;
    }

    MonitorBoxTexts boxes = boxesOf(*settings_);
    auto templates = std::make_shared<MailTemplateHolder>(MailTemplatesFromSettings(
        [this](std::string_view name) { return settings_->Value(name); }));
    ServiceHost host(loop, store, boxes);
    // The shop's state as the worker sees it, each change logged; the alert mails to the
    // seller go out as the window's do, over the same session.
    ShopHealth health(folder);
    if (!health.HistoryProblem().empty()) LogGbk(health.HistoryProblem());
    health.OnUnread(
        [](const UnreadEvent& event) { LogGbk(UnreadPaymentsText(event.count, event.since)); });
    health.OnChange([](const HealthReport& report) {
        LogLine("状态：" + utf8(ShopStateText(report.state)) +
                (report.detail.empty() ? std::string() : "：" + utf8(report.detail)));
    });
    // What a mail waits for shows in status, as in the window.
    const MailWaitReport mailWait(session_, health);
    SessionMail alertMail(session_);
    AlertMail alerts(health, alertMail, AlertSettings::From(*settings_));
    LoggedPage page(settings_->Value("RecordPageAddress"));
    LoggedMail mail(session_);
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
        relogin = std::async(std::launch::async, [this, &loop, &boxes, account] {
            logIn(account);
            loop.Post([&boxes, account] {
                boxes.mailAccount = account.account;
                boxes.mailProvider = account.provider;
            });
        });
    };

    // The 待处理 actions of the commands, served by the worker between scans; each answer goes
    // back to the command that asked, from the loop's thread.
    UnservedDesk desk;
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

    CommandInbox inbox(folder);
    inbox.Open();
    MonitorControl control([&loop] { loop.Post([] {}); });
    const MailAccount firstAccount = account_;
    control.Start([&](StopRequest& stop, const std::function<void()>& waitForPrevious) {
        // Monitoring starts once the login check has ended, whatever its outcome: the first
        // delivery then finds the session logged in, and a failed login is told and retried
        // by each mail.
        logIn(firstAccount);
        const long long every = options_.scanEvery.count();
        WorkerContext context =
            shop.MakeWorkerContext({host, page, mail, templates.get(), &health, &desk,
                                    /*unattended=*/true, static_cast<int>(every), 0},
                                   stop, waitForPrevious);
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
        // Read once at the start, by the parts that hold them.
        for (const char* name :
             {"BuyerMailSuffix", "CaFile", "AlertMailAddress", "StockLowThreshold", "SaleNotice"}) {
            if (fresh.Value(name) != settings_->Value(name)) {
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
    platform::CookieStore::instance().setJarFailureReport({});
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
