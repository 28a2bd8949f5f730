#include "shell/health_presenter.h"

#include <mutex>

namespace qelt {

// The worker's way to the presenter. The health keeps its listeners for its whole life, so
// once the presenter has gone its reports go nowhere; a report under way holds the presenter
// until it has been posted.
struct HealthPresenter::Mailbox {
    std::mutex lock;
    HealthPresenter* target = nullptr;

    template <typename Step>
    void post(Step step) {
        std::lock_guard<std::mutex> held(lock);
        if (!target) return;
        QMetaObject::invokeMethod(
            target, [target = target, step = std::move(step)] { step(*target); },
            Qt::QueuedConnection);
    }
};

HealthPresenter::HealthPresenter(ShopHealth& health, QObject* parent)
    : QObject(parent), health_(health), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->target = this;
    current_ = health_.Now();
    // The lines show the state as it is when the window's thread gets to it: reports posted
    // from two threads may arrive out of order.
    health_.OnReport([mailbox = mailbox_](const HealthReport&) {
        mailbox->post([](HealthPresenter& target) { target.refresh(); });
    });
    health_.OnChange([mailbox = mailbox_](const HealthReport& change) {
        mailbox->post([change](HealthPresenter& target) { target.changed(change); });
    });
    health_.OnStockLow([mailbox = mailbox_](const StockLowEvent& event) {
        mailbox->post([event](HealthPresenter& target) { target.stockLow(event); });
    });
    health_.OnUnread([mailbox = mailbox_](const UnreadEvent& event) {
        mailbox->post([event](HealthPresenter& target) { target.unread(event); });
    });
}

HealthPresenter::~HealthPresenter() {
    std::lock_guard<std::mutex> held(mailbox_->lock);
    mailbox_->target = nullptr;
}

void HealthPresenter::AddView(View view) {
    view(current_);
    views_.push_back(std::move(view));
}

void HealthPresenter::AddChangeView(ChangeView view) {
    changeViews_.push_back(std::move(view));
}

void HealthPresenter::AddStockLowView(StockLowView view) {
    stockLowViews_.push_back(std::move(view));
}

void HealthPresenter::refresh() {
    const HealthReport now = health_.Now();
    if (now == current_) return;
    current_ = now;
    for (const View& view : views_)
        view(current_);
}

void HealthPresenter::changed(const HealthReport& change) {
    // The lines first, so that a notification never tells of a state the window does not show.
    refresh();
    for (const ChangeView& view : changeViews_)
        view(change);
}

void HealthPresenter::AddUnreadView(UnreadView view) {
    unreadViews_.push_back(std::move(view));
}

void HealthPresenter::unread(const UnreadEvent& event) {
    refresh();
    for (const UnreadView& view : unreadViews_)
        view(event);
}

void HealthPresenter::stockLow(const StockLowEvent& event) {
    for (const StockLowView& view : stockLowViews_)
        view(event);
}

}  // namespace qelt
