#pragma once
// When a change of the shop's state is told to the seller: once per change, never the same
// state (nor a recovery) twice within kAlertInterval, and a change held back by that hour told
// once it is up, if the shop is still in it, so that the seller's last word is never an old one
// (已恢复正常 while it is down again). The alert mail and the phone push each keep one, so that
// both tell the same changes by the same rules; the push tells 邮箱异常 as well, which the mail
// cannot (it would go through the very account that fails).
//
// Not safe across threads by itself: its owner calls it under its own lock.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "health/shop_health.h"

namespace qelt {

// No more than one alert per state (and one per recovery) in this time.
inline constexpr std::chrono::hours kAlertInterval{1};

class AlertGate {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // tellsMailFailing: whether 邮箱异常 is an alarm for this channel. clock: the steady clock
    // when empty.
    explicit AlertGate(bool tellsMailFailing, Clock clock = {});

    // The changes of the last hour in the history (notes left out) count as told: a restart
    // does not tell them again within the hour.
    void Seed(const std::vector<HealthReport>& history);
    // A state change: true when it is to be told now (an alarm, or a recovery for Normal).
    // Otherwise it may be held back and come out of a later Reported.
    bool Changed(const HealthReport& report);
    // Every report: true when a change held back is due now and the shop is still in it.
    bool Reported(const HealthReport& report);

  private:
    bool alarm(ShopState state) const;
    bool due(ShopState state, std::chrono::steady_clock::time_point now) const;
    void told(ShopState state, std::chrono::steady_clock::time_point now);

    const bool tellsMailFailing_;
    const Clock clock_;
    std::map<ShopState, std::chrono::steady_clock::time_point> lastTold_;
    // The state the seller last heard of: Normal for none, or a recovery.
    ShopState lastWord_ = ShopState::Normal;
    // A change held back by the hour, told once due while it lasts.
    std::optional<ShopState> pending_;
};

}  // namespace qelt
