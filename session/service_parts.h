#pragma once
// The pieces the program without a window is made of, for the service and for a command that
// serves the folder itself: its state for `status`, the record page and the mails with their
// log lines, the lists' thread as the worker's host, the mail account from the settings.

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "commands/folder_commands.h"
#include "commands/service_log.h"
#include "delivery/monitor_host.h"
#include "delivery/stop_request.h"
#include "health/shop_health.h"
#include "mail/mail_settings.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "platform/base/process_guard.h"
#include "records/record_columns.h"
#include "records/record_store.h"
#include "session/step_loop.h"
#include "settings/settings.h"
#include "web/web_request.h"

namespace qelt {

inline std::string clockText() {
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
    // Why the last reread of the settings failed (UTF-8), or empty.
    void SettingsUnread(std::string why) {
        std::lock_guard lock(mutex_);
        settingsUnread_ = why.empty() ? std::string() : std::move(why) + "，" + clockText();
    }
    // health: the shop's state now.
    std::string Summary(bool stopping, const HealthReport& health) const {
        std::lock_guard lock(mutex_);
        std::string out = "监控：" + std::string(stopping ? "正在停止" : "运行中") +
                          "（qelt-headless，进程 " + std::to_string(platform::processNumber()) +
                          "，自 " + started_ + "）\n";
        // The state as the window tells it (with what the last scan found), then what the
        // service knows besides: the mail login.
        out += HealthLines(health);
        out += "邮箱登录：" + (mailLogin_.empty() ? std::string("检查中") : mailLogin_) + "\n";
        if (!settingsUnread_.empty()) {
            out += "设置：无法重新读取（" + settingsUnread_ + "），仍使用原来的设置\n";
        }
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::string started_ = clockText();
    std::string mailLogin_;
    std::string settingsUnread_;
};

// The record page with the shared cookie store's sign-in, each failure logged: the first of a
// run of them, then every 30th, and the scan that ends them.
class LoggedPage final : public PageSource {
  public:
    explicit LoggedPage(Text address) : address_(std::move(address)) {}
    void SetAddress(Text address) {
        std::lock_guard lock(mutex_);
        address_ = std::move(address);
    }
    FetchedPage Fetch(const StopRequest& stop) override {
        Text address;
        {
            std::lock_guard lock(mutex_);
            address = address_;
        }
        FetchedPage page = RecordPageSource(address).Fetch(stop);
        // A fetch cut short by the stop is no failure of the page.
        if (!page.fetched && stop.Raised()) return page;
        const std::string detail = page.fetched ? std::string() : utf8(page.error);
        if (page.fetched) {
            if (failures_ > 0 || !everRead_) {
                LogLine(failures_ > 0
                            ? "记录页恢复正常（之前失败 " + std::to_string(failures_) + " 次）"
                            : "记录页已应答：" + utf8(address));
            }
            failures_ = 0;
            everRead_ = true;
            return page;
        }
        if (failures_ % 30 == 0) {
            LogLine("读取记录页失败：" + detail +
                    (failures_ > 0 ? "（连续 " + std::to_string(failures_ + 1) + " 次）" : ""));
        }
        ++failures_;
        return page;
    }

  private:
    std::mutex mutex_;
    Text address_;
    // The worker's alone.
    int failures_ = 0;
    bool everRead_ = false;
};

// Delivery mails through `mail` (the session, or the two accounts), a mail that did not go out
// logged with the server's reason (never the mail's text: it holds the card key). The mail
// outlives this.
class LoggedMail final : public MailSender {
  public:
    explicit LoggedMail(MailSender& mail) : mail_(mail) {}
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
    MailSender& mail_;
};

// Notes the rows of a list whose watched columns a step wrote, to log each after the step in
// the line `line` makes of it (none when it makes the empty text).
class StatusWatch final : public RecordListObserver {
  public:
    using Line = std::string (*)(const RecordList& list, int row);
    StatusWatch(RecordList& list, int firstColumn, Line line, int lastColumn = -1)
        : list_(list),
          firstColumn_(firstColumn),
          lastColumn_(lastColumn < 0 ? firstColumn : lastColumn),
          line_(line) {
        list_.SetObserver(this);
    }
    ~StatusWatch() override { list_.SetObserver(nullptr); }
    StatusWatch(const StatusWatch&) = delete;
    StatusWatch& operator=(const StatusWatch&) = delete;

    void Flush() {
        for (RowId id : changed_) {
            const int row = list_.IndexOf(id);
            if (row < 0) continue;
            const std::string line = line_(list_, row);
            if (!line.empty()) LogLine(line);
        }
        changed_.clear();
    }

    void rowsAboutToBeInserted(int first, int last) override { inserting_ = {first, last}; }
    void rowsInserted() override {
        for (int row = inserting_.first; row <= inserting_.second; ++row)
            changed_.insert(list_.IdOf(row));
    }
    void rowsAboutToBeRemoved(int, int) override {}
    void rowsRemoved() override {}
    void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) override {
        if (lastColumn < firstColumn_ || firstColumn > lastColumn_) return;
        for (int row = firstRow; row <= lastRow; ++row)
            changed_.insert(list_.IdOf(row));
    }
    void aboutToReset() override {}
    void reset() override {}

  private:
    RecordList& list_;
    int firstColumn_;
    int lastColumn_;
    Line line_;
    std::pair<int, int> inserting_{0, -1};
    std::set<RowId> changed_;
};

class ServiceHost final : public MonitorHost {
  public:
    ServiceHost(StepLoop& loop, RecordStore& store, const MonitorBoxTexts& boxes)
        : loop_(loop),
          store_(store),
          boxes_(boxes),
          watch_(store.List(ListKind::Monitor), MonitorColumn::Status, monitorLine),
          unservedWatch_(store.List(ListKind::Unserved), UnservedColumn::Reason, unservedLine,
                         UnservedColumn::Settled) {}
    void RunOnUi(const std::function<void(WindowSide&)>& step) override {
        loop_.RunAndWait([&] {
            RunStep(step, {store_.List(ListKind::Monitor), store_.List(ListKind::Products),
                           store_.List(ListKind::Sold), store_.List(ListKind::Unserved), store_,
                           store_.Ledger(), boxes_});
            watch_.Flush();
            unservedWatch_.Flush();
        });
    }
    TradeLedger& Ledger() override { return store_.Ledger(); }

  private:
    StepLoop& loop_;
    RecordStore& store_;
    const MonitorBoxTexts& boxes_;  // the loop thread's
    // A payment's new status, and a 待处理 row's reason, tries and settling.
    static std::string monitorLine(const RecordList& list, int row) {
        const std::string_view status = list.ReadCell(row, MonitorColumn::Status);
        if (status.empty()) return {};
        return "付款 " + utf8(list.ReadCell(row, MonitorColumn::TradeNumber)) + " 金额 " +
               utf8(list.ReadCell(row, MonitorColumn::Amount)) + " 备注「" +
               utf8(list.ReadCell(row, MonitorColumn::Memo)) + "」：" + utf8(status);
    }
    static std::string unservedLine(const RecordList& list, int row) {
        std::string line = "待处理 " + utf8(list.ReadCell(row, UnservedColumn::TradeNumber)) +
                           "：" + utf8(list.ReadCell(row, UnservedColumn::Reason));
        const std::string_view detail = list.ReadCell(row, UnservedColumn::Detail);
        if (!detail.empty()) line += "（" + utf8(detail) + "）";
        const std::string_view tries = list.ReadCell(row, UnservedColumn::Tries);
        if (!tries.empty() && tries != "0") line += "，已试 " + utf8(tries) + " 次";
        const std::string_view next = list.ReadCell(row, UnservedColumn::NextTry);
        if (!next.empty()) line += "，下次 " + utf8(next);
        const std::string_view settled = list.ReadCell(row, UnservedColumn::Settled);
        if (!settled.empty()) line += "，" + utf8(settled);
        return line;
    }

    StatusWatch watch_;
    StatusWatch unservedWatch_;
};

inline std::string loginText(bool loggedIn, const MailLoginFailure& failure) {
    if (loggedIn) return "成功";
    const Text reason = MailFailureReason(failure);
    return "失败" + (reason.empty() ? std::string() : "：" + utf8(reason));
}

inline MailServerSettings serverOf(const Settings& settings) {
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

inline MailAccount accountOf(const Settings& settings) {
    return {settings.Value("DefaultMailProvider"), settings.Value("DefaultMailAccount"),
            serverOf(settings)};
}

inline MonitorBoxTexts boxesOf(const Settings& settings) {
    MonitorBoxTexts boxes;
    // The window's boxes as they open: the history option off, the separator "|", no mode.
    boxes.separator = "|";
    boxes.mailAccount = settings.Value("DefaultMailAccount");
    boxes.mailProvider = settings.Value("DefaultMailProvider");
    return boxes;
}

}  // namespace qelt
