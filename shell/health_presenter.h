#pragma once
// The shop's state on the window's thread. The monitor's worker reports on its own thread;
// the presenter carries each report over and hands it to the window's views. It needs no
// timer: the worker's report of each scan brings the last scan's time, so a window left alone
// wakes once a scan and not in between.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "health/shop_health.h"

namespace qelt {

class HealthPresenter final : public QObject {
  public:
    // What the state is now, for the lines and the tooltip.
    using View = std::function<void(const HealthReport& report)>;
    // One change of state, each told even when the next came before the window's thread
    // looked: for the notifications.
    using ChangeView = std::function<void(const HealthReport& change)>;
    using StockLowView = std::function<void(const StockLowEvent& event)>;
    using UnreadView = std::function<void(const UnreadEvent& event)>;

    // The health outlives the presenter.
    explicit HealthPresenter(ShopHealth& health, QObject* parent = nullptr);
    ~HealthPresenter() override;

    // A view is called at once with the state now, then with every report.
    void AddView(View view);
    void AddChangeView(ChangeView view);
    void AddStockLowView(StockLowView view);
    void AddUnreadView(UnreadView view);

  private:
    struct Mailbox;
    // Reads the state again and shows it where it differs from the last shown.
    void refresh();
    void changed(const HealthReport& change);
    void stockLow(const StockLowEvent& event);
    void unread(const UnreadEvent& event);

    ShopHealth& health_;
    std::shared_ptr<Mailbox> mailbox_;
    std::vector<View> views_;
    std::vector<ChangeView> changeViews_;
    std::vector<StockLowView> stockLowViews_;
    std::vector<UnreadView> unreadViews_;
    HealthReport current_;
};

}  // namespace qelt
