#include "headless/headless_service.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "headless/command_inbox.h"
#include "headless/folder_commands.h"
#include "headless/service_log.h"
#include "headless/step_loop.h"
#include "mail/mail_settings.h"
#include "mail/mail_template_holder.h"
#include "mail/mail_template_settings.h"
#include "monitor/folder_start.h"
#include "monitor/monitor_control.h"
#include "monitor/monitor_host.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/folder_entries.h"
#include "platform/base/process_guard.h"
#include "platform/base/service_signals.h"
#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "records/record_columns.h"
#include "settings/settings.h"
#include "web/web_request.h"

namespace qelt {

namespace {

std::string utf8(std::string_view gbk) {
    return platform::gbkToUtf8(gbk);
}

std::string clockText() {
    return utf8(toText(currentTime()));
}

// What the service tells `status` and the log of itself; written by the worker and read on
// the loop's thread.
class ServiceState {
  public:
    void MailLogin(std::string text) {
        std::lock_guard lock(mutex_);
        mailLogin_ = std::move(text);
    }
    void Scanned(bool ok, std::string detail) {
        std::lock_guard lock(mutex_);
        lastScan_ = clockText();
        lastScanOk_ = ok;
        lastScanDetail_ = std::move(detail);
    }
    std::string Summary(bool stopping) const {
        std::lock_guard lock(mutex_);
        std::string out = "监控：" + std::string(stopping ? "正在停止" : "运行中") +
                          "（qelt-headless，进程 " + std::to_string(platform::processNumber()) +
                          "，自 " + started_ + "）\n";
        out += "邮箱登录：" + (mailLogin_.empty() ? std::string("检查中") : mailLogin_) + "\n";
        out += "最后扫描：" +
               (lastScan_.empty()
                    ? std::string("尚无")
                    : lastScan_ + (lastScanOk_ ? " 成功" : " 失败") +
                          (lastScanDetail_.empty() ? "" : "（" + lastScanDetail_ + "）")) +
               "\n";
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::string started_ = clockText();
    std::string mailLogin_;
    std::string lastScan_;
    bool lastScanOk_ = false;
    std::string lastScanDetail_;
};

// The record page with the shared cookie store's sign-in, each failure logged: the first of a
// run of them, then every 30th, and the scan that ends them.
class LoggedPage final : public PageSource {
  public:
    LoggedPage(ServiceState& state, Text address) : state_(state), address_(std::move(address)) {}
    void SetAddress(Text address) {
        std::lock_guard lock(mutex_);
        address_ = std::move(address);
    }
    Text Fetch(const StopRequest& stop) override {
        Text address;
        {
            std::lock_guard lock(mutex_);
            address = address_;
        }
        int status = 0;
        const Bytes body = FetchPage(address, &stop.Flag(), &status);
        const bool ok = status / 100 == 2;
        // A fetch cut short by the stop is no failure of the page.
        if (!ok && stop.Raised()) return {};
        const std::string detail = ok            ? std::string()
                                   : status == 0 ? std::string("无应答或无法连接")
                                                 : "HTTP " + std::to_string(status);
        state_.Scanned(ok, detail);
        if (ok) {
            if (failures_ > 0 || !everRead_) {
                LogLine(failures_ > 0
                            ? "记录页恢复正常（之前失败 " + std::to_string(failures_) + " 次）"
                            : "记录页读取成功：" + utf8(address));
            }
            failures_ = 0;
            everRead_ = true;
            return bytesToText(body);
        }
        if (failures_ % 30 == 0) {
            LogLine("读取记录页失败：" + detail +
                    (failures_ > 0 ? "（连续 " + std::to_string(failures_ + 1) + " 次）" : ""));
        }
        ++failures_;
        return {};
    }

  private:
    ServiceState& state_;
    std::mutex mutex_;
    Text address_;
    // The worker's alone.
    int failures_ = 0;
    bool everRead_ = false;
};

// Delivery mails over the session, a mail that did not go out logged with the server's reason
// (never the mail's text: it holds the card key).
class LoggedMail final : public MailSender {
  public:
    explicit LoggedMail(SmtpSession& session) : mail_(session) {}
    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text& sender) override {
        return logged(mail_.Send(subject, body, recipient, sender), recipient);
    }
    MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                            const Text& recipient, const Text& sender) override {
        return logged(mail_.SendWithHtml(subject, body, html, recipient, sender), recipient);
    }

  private:
    static MailResult logged(MailResult result, const Text& recipient) {
        switch (result.outcome) {
            case MailOutcome::Sent:
                LogLine("发货邮件已发送：" + utf8(recipient));
                break;
            case MailOutcome::Refused:
                LogLine("发货邮件未发出：" + utf8(recipient) + "：" + utf8(result.error));
                break;
            case MailOutcome::Unknown:
                LogLine("发货邮件结果不明（可能已送达，请核对）：" + utf8(recipient) + "：" +
                        utf8(result.error));
                break;
        }
        return result;
    }
    SessionMail mail_;
};

// Notes the monitor rows whose status a step wrote, to log each payment's new status after
// the step.
class StatusWatch final : public RecordListObserver {
  public:
    explicit StatusWatch(RecordList& monitor) : monitor_(monitor) { monitor_.SetObserver(this); }
    ~StatusWatch() override { monitor_.SetObserver(nullptr); }
    StatusWatch(const StatusWatch&) = delete;
    StatusWatch& operator=(const StatusWatch&) = delete;

    void Flush() {
        for (RowId id : changed_) {
            const int row = monitor_.IndexOf(id);
            if (row < 0) continue;
            const std::string_view status = monitor_.ReadCell(row, MonitorColumn::Status);
            if (status.empty()) continue;
            LogLine("付款 " + utf8(monitor_.ReadCell(row, MonitorColumn::TradeNumber)) + " 金额 " +
                    utf8(monitor_.ReadCell(row, MonitorColumn::Amount)) + " 备注「" +
                    utf8(monitor_.ReadCell(row, MonitorColumn::Memo)) + "」：" + utf8(status));
        }
        changed_.clear();
    }

    void rowsAboutToBeInserted(int, int) override {}
    void rowsInserted() override {}
    void rowsAboutToBeRemoved(int, int) override {}
    void rowsRemoved() override {}
    void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) override {
        if (MonitorColumn::Status < firstColumn || MonitorColumn::Status > lastColumn) return;
        for (int row = firstRow; row <= lastRow; ++row)
            changed_.insert(monitor_.IdOf(row));
    }
    void aboutToReset() override {}
    void reset() override {}

  private:
    RecordList& monitor_;
    std::set<RowId> changed_;
};

class ServiceHost final : public MonitorHost {
  public:
    ServiceHost(StepLoop& loop, RecordStore& store, const MonitorBoxTexts& boxes)
        : loop_(loop), store_(store), boxes_(boxes), watch_(store.List(ListKind::Monitor)) {}
    void RunOnUi(const std::function<void(WindowSide&)>& step) override {
        loop_.RunAndWait([&] {
            RunStep(step, {store_.List(ListKind::Monitor), store_.List(ListKind::Products),
                           store_.List(ListKind::Sold), store_, store_.Ledger(), boxes_});
            watch_.Flush();
        });
    }
    TradeLedger& Ledger() override { return store_.Ledger(); }

  private:
    StepLoop& loop_;
    RecordStore& store_;
    const MonitorBoxTexts& boxes_;  // the loop thread's
    StatusWatch watch_;
};

std::string loginText(bool loggedIn, const MailLoginFailure& failure) {
    if (loggedIn) return "成功";
    const Text reason = MailFailureReason(failure);
    return "失败" + (reason.empty() ? std::string() : "：" + utf8(reason));
}

MailServerSettings serverOf(const Settings& settings) {
    return MakeMailServerSettings(settings.Value("MailServer"), settings.IntValue("MailPort"),
                                  settings.Value("MailSecurity"), settings.Value("CaFile"));
}

// The mail account as the window's boxes start with it.
struct MailAccount {
    Text provider;
    Text account;
    MailServerSettings server;
    bool operator==(const MailAccount& other) const {
        return provider == other.provider && account == other.account &&
               server.server == other.server.server && server.port == other.server.port &&
               server.security == other.server.security && server.caFile == other.server.caFile;
    }
};

MailAccount accountOf(const Settings& settings) {
    return {settings.Value("DefaultMailProvider"), settings.Value("DefaultMailAccount"),
            serverOf(settings)};
}

MonitorBoxTexts boxesOf(const Settings& settings) {
    MonitorBoxTexts boxes;
    // The window's boxes as they open: the history option off, the separator "|", no mode.
    boxes.separator = "|";
    boxes.mailAccount = settings.Value("DefaultMailAccount");
    boxes.mailProvider = settings.Value("DefaultMailProvider");
    return boxes;
}

class Service {
  public:
    explicit Service(const ServiceOptions& options) : options_(options) {}
    int Run();

  private:
    void logIn(const MailAccount& account);
    void reread();
    CommandAnswer command(const CommandRequest& request);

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
    // Before anything of the folder is read or written; held until the service has ended.
    const platform::DataFolderLock lock = platform::DataFolderLock::TryAcquire(folder);
    if (lock.State() == platform::DataFolderLock::Outcome::Refused) {
        LogGbk(GBK("另一个QELT程序正在使用数据文件夹：") + folder + GBK("，本程序不启动。"));
        return kServiceFolderInUse;
    }
    if (lock.State() == platform::DataFolderLock::Outcome::Failed) {
        LogGbk(GBK("无法锁定数据文件夹：") + lock.Path() + " " + lock.Reason() +
               GBK("；请确认没有另一个QELT程序在使用它。"));
    }
    // Before any other thread: the mail password leaves the environment here.
    settings_ = std::make_unique<Settings>(Settings::Load(folder));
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
    const Text jar = folder + "/" + Text(platform::kCookieJarName);
    platform::CookieStore& cookies = platform::CookieStore::instance();
    cookies.setJarFailureReport(
        [](const std::string& path) { LogGbk(GBK("无法保存文件：") + path); });
    if (!cookies.load(jar)) LogGbk(GBK("无法读取文件：") + jar + GBK("（登录状态）"));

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
    if (!start.unreadableFiles.empty()) {
        LogGbk(UnreadableFilesMessage(start.unreadableFiles) + GBK("请检查文件后再启动。"));
        return kServiceUnreadableFiles;
    }

    MonitorBoxTexts boxes = boxesOf(*settings_);
    auto templates = std::make_shared<MailTemplateHolder>(MailTemplatesFromSettings(
        [this](std::string_view name) { return settings_->Value(name); }));
    ServiceHost host(loop, store, boxes);
    LoggedPage page(state_, settings_->Value("RecordPageAddress"));
    LoggedMail mail(session_);
    const Text buyerMailSuffix = settings_->Value("BuyerMailSuffix");
    std::future<void> relogin;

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
        WorkerContext context{
            host, page, mail, buyerMailSuffix, stop, waitForPrevious, static_cast<int>(every), 0};
        context.templates = templates.get();
        if (!stop.Raised()) LogLine("开始监控");
        MonitorWorker(context);
    });

    auto rereadNow = [&] {
        rereadAsked = false;
        Settings fresh = Settings::Load(folder);
        templates->Set(MailTemplatesFromSettings(
            [&fresh](std::string_view name) { return fresh.Value(name); }));
        page.SetAddress(fresh.Value("RecordPageAddress"));
        boxes.mailAccount = fresh.Value("DefaultMailAccount");
        boxes.mailProvider = fresh.Value("DefaultMailProvider");
        if (fresh.Value("BuyerMailSuffix") != buyerMailSuffix) {
            LogLine("BuyerMailSuffix 的改动在下次启动时生效");
        }
        const MailAccount account = accountOf(fresh);
        if (!(account == account_)) {
            account_ = account;
            // A new login on a thread of its own: the session's lock lets a delivery under
            // way finish first.
            if (relogin.valid()) relogin.wait();
            relogin = std::async(std::launch::async, [this, account] { logIn(account); });
        }
        LogLine("设置已重新读取");
    };

    auto serveCommands = [&] {
        inbox.Serve([&](const CommandRequest& request) {
            CommandSite site{store, folder, MonitoringStatus{state_.Summary(stopping_)}, {}, {}};
            LogLine("命令：" + (request.words.empty() ? std::string() : request.words[0]) +
                    (request.words.size() > 1 ? " " + request.words[1] : std::string()));
            return RunFolderCommand(request, site);
        });
    };

    bool stopAsked = false;
    loop.Run(
        [&] {
            if (rereadAsked) rereadNow();
            if (stopping_ && !stopAsked) {
                stopAsked = true;
                control.StopAll();
            }
            return stopAsked && control.AllEnded();
        },
        options_.inboxEvery, serveCommands);
    if (relogin.valid()) relogin.wait();
    // No delivery is under way any more: once the files are written the journal is spent.
    store.SaveAllThenClearJournal();
    cookies.setJarFailureReport({});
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
