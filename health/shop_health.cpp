#include "health/shop_health.h"

#include <mutex>
#include <type_traits>

#include "health/health_history.h"
#include "platform/base/codepage.h"

namespace qelt {

namespace {

template <typename Event>
using Listeners = std::vector<std::shared_ptr<const std::function<void(const Event&)>>>;

template <typename Event>
void tell(const Listeners<Event>& listeners, const Event& event) {
    for (const auto& listener : listeners)
        (*listener)(event);
}

Text now() {
    return toText(currentTime());
}

}  // namespace

Text ShopStateText(ShopState state) {
    switch (state) {
        case ShopState::Idle:
            return GBK("未监控");
        case ShopState::Normal:
            return GBK("正常");
        case ShopState::SignedOut:
            return GBK("未登录");
        case ShopState::NetworkError:
            return GBK("网络错误");
        case ShopState::PageChanged:
            return GBK("页面异常");
        case ShopState::MailFailing:
            return GBK("邮箱异常");
        case ShopState::LedgerUnreadable:
            return GBK("记录异常");
    }
    return {};
}

bool IsBadState(ShopState state) {
    return state != ShopState::Idle && state != ShopState::Normal;
}

struct ShopHealth::Impl {
    explicit Impl(const Text& folder)
        : history(folder.empty() ? Text() : folder + "/" + Text(kHealthHistoryName),
                  kHealthHistoryLimit) {}

    // Under the lock: the state the inputs add up to, and the report changed to it. The
    // page's trouble comes first: while no record page is read, a mail failure is old news,
    // and so is the ledger (the window's sign-in renewal follows 未登录). A ledger that cannot
    // be read comes before the mail: no mail is even tried while it lasts.
    struct Outcome {
        bool changed = false;
        bool reported = false;
        HealthReport report;
    };
    Outcome settle() {
        ShopState state = ShopState::Normal;
        Text detail;
        if (!monitoring) {
            state = ShopState::Idle;
        } else if (IsBadState(scanState)) {
            state = scanState;
            detail = scanDetail;
        } else if (ledgerUnreadable) {
            state = ShopState::LedgerUnreadable;
            detail = ledgerReason;
        } else if (mailFailing) {
            state = ShopState::MailFailing;
            detail = mailReason;
        } else if (!readThisRun) {
            // Open only once a record page has been read: until then nothing says it is (the
            // network may be down, the sign-in gone after a restart).
            state = ShopState::Idle;
            detail = GBK("正在读取交易记录");
        }
        Outcome outcome;
        if (state != report.state) {
            report.state = state;
            report.detail = detail;
            report.since = now();
            // A wait under way is no part of the change.
            HealthReport change = report;
            change.waitingFor.clear();
            change.waitUntil.clear();
            changes.push_back(change);
            if (changes.size() > static_cast<std::size_t>(kHealthHistoryLimit))
                changes.erase(changes.begin());
            history.Append(change);
            outcome.changed = outcome.reported = true;
        } else if (detail != report.detail) {
            report.detail = detail;
            outcome.reported = true;
        }
        outcome.report = report;
        return outcome;
    }

    mutable std::mutex mutex;
    // Held from an input's settling to the end of its telling, so that the listeners hear
    // the changes in the order they were made, whichever threads report them.
    std::recursive_mutex telling;
    HealthHistory history;
    HealthReport report;
    std::vector<HealthReport> changes;
    bool monitoring = false;
    bool readThisRun = false;
    ShopState scanState = ShopState::Normal;
    Text scanDetail;
    int failures = 0;
    bool mailFailing = false;
    Text mailReason;
    bool ledgerUnreadable = false;
    Text ledgerReason;
    int threshold = 3;
    ProductThresholds productThresholds;
    int thresholdOf(std::string_view identifier) const {
        const auto own = productThresholds.find(identifier);
        return own == productThresholds.end() ? threshold : own->second;
    }
    Text sellerMailbox;
    Listeners<HealthReport> onChange;
    Listeners<HealthReport> onReport;
    Listeners<StockLowEvent> onStockLow;
    Listeners<SaleEvent> onSale;
    Listeners<UnreadEvent> onUnread;
    int unreadThisRun = 0;
    Text unreadSince;
};

ShopHealth::ShopHealth(Text dataFolder) : impl_(std::make_unique<Impl>(dataFolder)) {
    impl_->changes = impl_->history.Loaded();
    impl_->report.since = now();
    // The program ended while monitoring (or was killed): the history says so, not that
    // the shop was open all that time.
    if (!impl_->changes.empty() && impl_->changes.back().state != ShopState::Idle) {
        HealthReport idle = impl_->report;
        idle.detail = GBK("程序已重新启动");
        impl_->changes.push_back(idle);
        impl_->history.Append(idle);
    }
}

ShopHealth::~ShopHealth() = default;

HealthReport ShopHealth::Now() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->report;
}

std::vector<HealthReport> ShopHealth::History() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->changes;
}

Text ShopHealth::HistoryProblem() const {
    return impl_->history.Problem();
}

void ShopHealth::Flush() {
    impl_->history.Flush();
}

void ShopHealth::OnChange(std::function<void(const HealthReport&)> listener) {
    std::lock_guard lock(impl_->mutex);
    impl_->onChange.push_back(
        std::make_shared<const std::function<void(const HealthReport&)>>(std::move(listener)));
}

void ShopHealth::OnReport(std::function<void(const HealthReport&)> listener) {
    std::lock_guard lock(impl_->mutex);
    impl_->onReport.push_back(
        std::make_shared<const std::function<void(const HealthReport&)>>(std::move(listener)));
}

void ShopHealth::OnStockLow(std::function<void(const StockLowEvent&)> listener) {
    std::lock_guard lock(impl_->mutex);
    impl_->onStockLow.push_back(
        std::make_shared<const std::function<void(const StockLowEvent&)>>(std::move(listener)));
}

void ShopHealth::OnSale(std::function<void(const SaleEvent&)> listener) {
    std::lock_guard lock(impl_->mutex);
    impl_->onSale.push_back(
        std::make_shared<const std::function<void(const SaleEvent&)>>(std::move(listener)));
}

void ShopHealth::OnUnread(std::function<void(const UnreadEvent&)> listener) {
    std::lock_guard lock(impl_->mutex);
    impl_->onUnread.push_back(
        std::make_shared<const std::function<void(const UnreadEvent&)>>(std::move(listener)));
}

void ShopHealth::SetStockLowThreshold(int threshold) {
    std::lock_guard lock(impl_->mutex);
    impl_->threshold = threshold;
}

int ShopHealth::StockLowThreshold() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->threshold;
}

void ShopHealth::Note(const Text& text) {
    std::lock_guard lock(impl_->mutex);
    HealthReport note;
    note.state = impl_->report.state;
    note.detail = text;
    note.since = now();
    note.note = true;
    impl_->changes.push_back(note);
    if (impl_->changes.size() > static_cast<std::size_t>(kHealthHistoryLimit))
        impl_->changes.erase(impl_->changes.begin());
    impl_->history.Append(note);
}

void ShopHealth::SetProductStockLowThreshold(const Text& identifier, std::optional<int> threshold) {
    std::lock_guard lock(impl_->mutex);
    if (threshold) {
        impl_->productThresholds[identifier] = *threshold;
    } else {
        impl_->productThresholds.erase(identifier);
    }
}

void ShopHealth::SetProductStockLowThresholds(ProductThresholds thresholds) {
    std::lock_guard lock(impl_->mutex);
    impl_->productThresholds = std::move(thresholds);
}

ProductThresholds ShopHealth::ProductStockLowThresholds() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->productThresholds;
}

int ShopHealth::StockLowThresholdOf(std::string_view identifier) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->thresholdOf(identifier);
}

Text ShopHealth::SellerMailbox() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sellerMailbox;
}

namespace {

// Under the health's lock: a scan ended, having found this.
template <typename Impl>
void scanned(Impl& impl, const Text& found) {
    impl.report.scannedAt = now();
    impl.report.scanFound = found;
}

// "what：why", or what alone.
Text withWhy(const char* what, const Text& why) {
    Text text = platform::utf8ToGbk(what);
    if (!why.empty()) text += GBK("：") + why;
    return text;
}

// Runs change under the health's lock, settles the state and tells the listeners after.
// always: the listeners of OnReport hear of it even when the report stayed the same; a change
// that returns a bool says so itself.
template <typename Impl, typename Change>
void report(Impl& impl, Change change, bool always = false) {
    std::lock_guard telling(impl.telling);
    typename Impl::Outcome outcome;
    Listeners<HealthReport> changed;
    Listeners<HealthReport> reported;
    {
        std::lock_guard lock(impl.mutex);
        if constexpr (std::is_same_v<decltype(change()), bool>) {
            always = change() || always;
        } else {
            change();
        }
        outcome = impl.settle();
        if (outcome.changed) changed = impl.onChange;
        if (outcome.reported || always) reported = impl.onReport;
    }
    tell(changed, outcome.report);
    tell(reported, outcome.report);
}

}  // namespace

void ShopHealth::MonitoringStarted(const Text& sellerMailbox) {
    Impl& impl = *impl_;
    report(impl, [&] {
        impl.monitoring = true;
        impl.readThisRun = false;
        impl.scanState = ShopState::Normal;
        impl.scanDetail.clear();
        impl.failures = 0;
        impl.report.lastScan.clear();
        impl.report.unread.clear();
        impl.unreadThisRun = 0;
        impl.unreadSince.clear();
        impl.report.scannedAt.clear();
        impl.report.scanFound.clear();
        if (!sellerMailbox.empty()) impl.sellerMailbox = sellerMailbox;
    });
}

void ShopHealth::MonitoringStopped() {
    Impl& impl = *impl_;
    report(impl, [&] { impl.monitoring = false; });
}

void ShopHealth::ScanRead() {
    Impl& impl = *impl_;
    report(
        impl,
        [&] {
            impl.readThisRun = true;
            impl.scanState = ShopState::Normal;
            impl.scanDetail.clear();
            impl.failures = 0;
            impl.report.lastScan = now();
            scanned(impl, GBK("读到交易记录"));
        },
        /*always=*/true);  // the time of the scan is news even when nothing else changed
}

void ShopHealth::ScanSignedOut(const Text& detail) {
    Impl& impl = *impl_;
    report(
        impl,
        [&] {
            impl.scanState = ShopState::SignedOut;
            impl.scanDetail = detail;
            impl.failures = 0;
            scanned(impl, withWhy("未登录", detail));
        },
        /*always=*/true);  // a scan, read or not, is news to whoever waits for one
}

void ShopHealth::ScanFailed(const Text& error) {
    Impl& impl = *impl_;
    report(
        impl,
        [&] {
            scanned(impl, withWhy("读取失败", error));
            if (++impl.failures < kNetworkFailuresForError) return;
            impl.scanState = ShopState::NetworkError;
            impl.scanDetail = error;
        },
        /*always=*/true);  // a scan, read or not, is news to whoever waits for one
}

void ShopHealth::ScanPageChanged(const Text& detail) {
    Impl& impl = *impl_;
    report(
        impl,
        [&] {
            impl.scanState = ShopState::PageChanged;
            impl.scanDetail = detail;
            impl.failures = 0;
            scanned(impl, withWhy("页面异常", detail));
        },
        /*always=*/true);  // a scan, read or not, is news to whoever waits for one
}

void ShopHealth::MailFailed(const Text& reason) {
    Impl& impl = *impl_;
    // On one line: a server's reply of several lines would break the status line and a list's
    // cell alike.
    Text line = replaceSubtext(replaceSubtext(reason, "\r\n", " "), "\n", " ");
    for (char& c : line) {
        if (c == '\r') c = ' ';
    }
    report(impl, [&] {
        impl.mailFailing = true;
        impl.mailReason = line;
    });
}

void ShopHealth::MailWorked() {
    Impl& impl = *impl_;
    report(impl, [&] {
        impl.mailFailing = false;
        impl.mailReason.clear();
    });
}

void ShopHealth::MailWaiting(const Text& what, const Text& until) {
    Impl& impl = *impl_;
    report(
        impl,
        [&] {
            impl.report.waitingFor = what;
            impl.report.waitUntil = until;
        },
        /*always=*/true);  // no change of state, but the lines show it
}

void ShopHealth::MailWaitOver() {
    Impl& impl = *impl_;
    report(impl, [&] {
        const bool was = !impl.report.waitingFor.empty();
        impl.report.waitingFor.clear();
        impl.report.waitUntil.clear();
        return was;
    });
}

void ShopHealth::MailAccountNow(const Text& text, bool backup) {
    Impl& impl = *impl_;
    report(impl, [&] {
        const bool differs =
            impl.report.mailAccount != text || impl.report.backupMailInUse != backup;
        impl.report.mailAccount = text;
        impl.report.backupMailInUse = backup;
        return differs;
    });
}

void ShopHealth::LedgerUnreadable(const Text& reason) {
    Impl& impl = *impl_;
    report(impl, [&] {
        impl.ledgerUnreadable = true;
        impl.ledgerReason = reason;
    });
}

void ShopHealth::LedgerRead() {
    Impl& impl = *impl_;
    report(impl, [&] {
        impl.ledgerUnreadable = false;
        impl.ledgerReason.clear();
    });
}

void ShopHealth::StockLeft(const Text& identifier, int left) {
    Listeners<StockLowEvent> listeners;
    StockLowEvent event;
    {
        std::lock_guard lock(impl_->mutex);
        const int threshold = impl_->thresholdOf(identifier);
        if (!StockTurnedLow(left, threshold)) return;
        listeners = impl_->onStockLow;
        event = {identifier, left, threshold, now()};
    }
    tell(listeners, event);
}

void ShopHealth::Sold(const SaleEvent& sale) {
    Listeners<SaleEvent> listeners;
    {
        std::lock_guard lock(impl_->mutex);
        listeners = impl_->onSale;
    }
    tell(listeners, sale);
}

Text UnreadPaymentsText(int count, const Text& since) {
    return GBK("有 ") + toText(count) + GBK(" 笔付款未能读取（自 ") + since +
           GBK(" 起，两次读取之间的付款超过了一页），请在支付宝中查看并手动处理");
}

void ShopHealth::PaymentsUnread(int count, const Text& since) {
    if (count <= 0) return;
    Impl& impl = *impl_;
    Listeners<UnreadEvent> listeners;
    UnreadEvent event;
    report(
        impl,
        [&] {
            if (impl.unreadThisRun == 0) impl.unreadSince = since;
            impl.unreadThisRun += count;
            impl.report.unread = UnreadPaymentsText(impl.unreadThisRun, impl.unreadSince);
            listeners = impl.onUnread;
            event = {count, since, now()};
        },
        true);
    tell(listeners, event);
}

}  // namespace qelt
