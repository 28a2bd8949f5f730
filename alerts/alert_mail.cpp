#include "alerts/alert_mail.h"

#include "platform/base/codepage.h"
#include "settings/settings.h"

namespace qelt {

namespace {

const Text& tag() {
    static const Text text = GBK("【QELT】");
    return text;
}

// What the seller can do about each bad state.
Text advice(ShopState state) {
    switch (state) {
        case ShopState::SignedOut:
            return GBK("请在程序的登录页面重新登录支付宝；登录之前不会发货。");
        case ShopState::NetworkError:
            return GBK("请检查电脑的网络连接和日期时间；网络恢复后程序会自动继续。");
        case ShopState::PageChanged:
            return GBK(
                "支付宝的交易记录页面格式变了，程序读不出新的付款，请尽快联系作者更新程序。");
        case ShopState::MailFailing:
            return GBK(
                "请检查发货邮箱的服务器、端口、账号和授权码；邮件发不出去时买家收不到卡密。");
        case ShopState::LedgerUnreadable:
            return GBK(
                "请检查数据文件夹中的这个文件（磁盘、权限、是否损坏），修好后重新启动程序；"
                "在它能读取之前，付款不会自动发货。");
        default:
            return {};
    }
}

Text line(const char* label, const Text& value) {
    return platform::utf8ToGbk(label) + value + "\r\n";
}

}  // namespace

AlertSettings AlertSettings::From(const Settings& settings) {
    AlertSettings alert;
    alert.address = trimBothEnds(settings.Value("AlertMailAddress"));
    alert.stockLowThreshold = settings.IntValue("StockLowThreshold");
    alert.saleNotice = settings.IntValue("SaleNotice") != 0;
    return alert;
}

Text StateAlertSubject(const HealthReport& report) {
    return tag() + GBK("店铺状态：") + ShopStateText(report.state);
}

Text StateAlertBody(const HealthReport& report) {
    Text body = line("状态：", ShopStateText(report.state));
    if (!report.detail.empty()) body += line("原因：", report.detail);
    body += line("开始于：", report.since);
    body += line("最后一次读到交易记录：",
                 report.lastScan.empty() ? GBK("本次监控还没有") : report.lastScan);
    return body + "\r\n" + advice(report.state) + "\r\n";
}

Text RecoveryAlertSubject() {
    return tag() + GBK("店铺已恢复正常");
}

Text RecoveryAlertBody(const HealthReport& report) {
    return line("状态：", ShopStateText(report.state)) + line("恢复于：", report.since) +
           GBK("\r\n程序正在正常读取交易记录并发货。\r\n");
}

Text UnreadSubject(const UnreadEvent& event) {
    return tag() + GBK("有 ") + toText(event.count) + GBK(" 笔付款未能读取");
}

Text UnreadBody(const UnreadEvent& event) {
    return UnreadPaymentsText(event.count, event.since) +
           GBK("。\r\n\r\n交易记录页面只列出最新的一页付款，") +
           GBK("两次读取之间来了更多付款时，较早的那些无法读到，也不会自动发货。\r\n时间：") +
           event.time + "\r\n";
}

Text StockLowSubject(const StockLowEvent& event) {
    return tag() + GBK("库存不足：") + event.identifier + GBK(" 仅剩 ") + toText(event.left) +
           GBK(" 个");
}

Text StockLowBody(const StockLowEvent& event) {
    return line("商品识别符：", event.identifier) + line("剩余卡密：", toText(event.left)) +
           line("提醒数量：", toText(event.threshold)) + line("时间：", event.time) +
           GBK("\r\n请及时补充库存；库存用完后买家付款将无法自动发货。\r\n");
}

Text SaleNoticeSubject(const SaleEvent& sale) {
    return tag() + GBK("售出：") + sale.identifier + " " + sale.amount + GBK("元");
}

Text SaleNoticeBody(const SaleEvent& sale) {
    return line("商品识别符：", sale.identifier) + line("金额：", sale.amount) +
           line("买家QQ：", sale.qqNumber) + line("支付宝交易号：", sale.tradeNumber) +
           line("发货时间：", sale.time);
}

// What the listeners and the mail thread share: the listeners outlive the AlertMail in the
// health, so they hold this weakly and do nothing once it has gone. The mail thread touches
// nothing else but the mail, so that an abandoned one dangles nowhere.
struct AlertMail::Shared {
    Shared(ShopHealth& health, MailSender& mail, std::shared_ptr<MailSender> owned,
           AlertSettings settings, Clock clock)
        : health(health),
          mail(mail),
          owned(std::move(owned)),
          settings(std::move(settings)),
          gate(/*tellsMailFailing=*/false, std::move(clock)) {}

    // A state change: the mail it calls for, now or once due (AlertGate).
    void changed(const HealthReport& report) {
        std::lock_guard lock(mutex);
        if (gate.Changed(report)) mailState(report);
    }

    void reported(const HealthReport& report) {
        std::lock_guard lock(mutex);
        if (gate.Reported(report)) mailState(report);
    }

    // Under the lock: the mail of the state (an alarm, or the recovery for Normal).
    void mailState(const HealthReport& report) {
        if (report.state == ShopState::Normal) {
            queueLocked({RecoveryAlertSubject(), RecoveryAlertBody(report), {}, {}});
        } else {
            queueLocked({StateAlertSubject(report), StateAlertBody(report), {}, {}});
        }
    }

    void queue(Mail mail) {
        std::lock_guard lock(mutex);
        queueLocked(std::move(mail));
    }

    // The recipient and sender are taken now, on the reporting thread, while health is sure
    // to be there.
    void queueLocked(Mail mail) {
        if (ending) return;
        mail.sender = health.SellerMailbox();
        mail.recipient = settings.address.empty() ? mail.sender : settings.address;
        queued.push_back(std::move(mail));
        wake.notify_one();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return ending || !queued.empty(); });
            if (ending) return;
            const Mail next = std::move(queued.front());
            queued.pop_front();
            busy = true;
            lock.unlock();
            MailResult result{MailOutcome::Refused, GBK("没有收件地址：请设置提醒邮箱或发货邮箱")};
            if (!next.recipient.empty())
                result = mail.Send(next.subject, next.body, next.recipient, next.sender);
            lock.lock();
            // Under the lock, and not once the alerts have ended: whoever listens may be gone.
            if (next.done && !ending) next.done(result);
            busy = false;
            ++tried;
            if (result.outcome == MailOutcome::Sent) {
                ++sent;
            } else {
                lastError = result.error;
            }
            idle.notify_all();
        }
    }

    ShopHealth& health;
    MailSender& mail;
    // Held by the mail thread through this object: an abandoned mail finishes with it.
    const std::shared_ptr<MailSender> owned;
    const AlertSettings settings;
    AlertGate gate;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Mail> queued;
    bool busy = false;
    bool ending = false;
    int tried = 0;
    int sent = 0;
    Text lastError;
};

AlertMail::AlertMail(ShopHealth& health, MailSender& mail, AlertSettings settings, Clock clock) {
    const bool saleNotice = settings.saleNotice;
    shared_ =
        std::make_shared<Shared>(health, mail, nullptr, std::move(settings), std::move(clock));
    listen(health, saleNotice);
}

AlertMail::AlertMail(ShopHealth& health, std::shared_ptr<MailSender> mail, AlertSettings settings,
                     Clock clock) {
    const bool saleNotice = settings.saleNotice;
    MailSender& sender = *mail;
    shared_ = std::make_shared<Shared>(health, sender, std::move(mail), std::move(settings),
                                       std::move(clock));
    listen(health, saleNotice);
}

void AlertMail::listen(ShopHealth& health, bool saleNotice) {
    health.SetStockLowThreshold(shared_->settings.stockLowThreshold);
    shared_->gate.Seed(health.History());
    const std::weak_ptr<Shared> weak = shared_;
    health.OnChange([weak](const HealthReport& report) {
        if (const auto shared = weak.lock()) shared->changed(report);
    });
    health.OnReport([weak](const HealthReport& report) {
        if (const auto shared = weak.lock()) shared->reported(report);
    });
    health.OnStockLow([weak](const StockLowEvent& event) {
        if (const auto shared = weak.lock())
            shared->queue({StockLowSubject(event), StockLowBody(event), {}, {}});
    });
    health.OnUnread([weak](const UnreadEvent& event) {
        if (const auto shared = weak.lock())
            shared->queue({UnreadSubject(event), UnreadBody(event), {}, {}});
    });
    if (saleNotice) {
        health.OnSale([weak](const SaleEvent& sale) {
            if (const auto shared = weak.lock())
                shared->queue({SaleNoticeSubject(sale), SaleNoticeBody(sale), {}, {}});
        });
    }
    thread_ = std::thread([shared = shared_] { shared->run(); });
}

AlertMail::~AlertMail() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->ending = true;
        shared_->queued.clear();
    }
    shared_->wake.notify_all();
    if (shared_->owned) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void AlertMail::Queue(Text subject, Text body, std::function<void(const MailResult&)> done) {
    shared_->queue({std::move(subject), std::move(body), {}, {}, std::move(done)});
}

void AlertMail::Flush() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [&] { return shared_->queued.empty() && !shared_->busy; });
}

int AlertMail::Tried() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->tried;
}

int AlertMail::Sent() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->sent;
}

Text AlertMail::LastError() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->lastError;
}

}  // namespace qelt
