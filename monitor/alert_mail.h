#pragma once
// Mails to the seller about the shop itself: the state turned bad (once per change) or came
// back, the stock of a product ran low, and, when the seller wants it, each sale. They go to
// the seller's own mailbox (AlertMailAddress, or the sending account) from a thread of their
// own, so neither the window nor a delivery waits for them beyond the session's lock (one
// mail at a time). They name the product, the amount and the buyer's QQ number, never a card
// key or the password.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "health/shop_health.h"
#include "monitor/monitor_host.h"

namespace qelt {

class Settings;

struct AlertSettings {
    // Empty: the sending account given at the start of monitoring.
    Text address;
    int stockLowThreshold = 3;
    bool saleNotice = false;
    // AlertMailAddress, StockLowThreshold, SaleNotice.
    static AlertSettings From(const Settings& settings);
};

// No more than one mail per state (and one per recovery) in this time.
inline constexpr std::chrono::hours kAlertInterval{1};

class AlertMail {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Listens to health from now on and sets its stock threshold. health and mail outlive
    // this object's use of them: both until its end. clock: the steady clock when empty.
    AlertMail(ShopHealth& health, MailSender& mail, AlertSettings settings, Clock clock = {});
    // A mail under way is finished; those not begun are dropped.
    ~AlertMail();
    AlertMail(const AlertMail&) = delete;
    AlertMail& operator=(const AlertMail&) = delete;

    // Returns once every mail asked for so far has been tried (tests).
    void Flush();
    // The mails tried and those sent, and the error of the last that failed (GBK).
    int Tried() const;
    int Sent() const;
    Text LastError() const;

  private:
    struct Mail {
        Text subject;
        Text body;
    };
    struct Shared;

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// The texts of the alert mails (GBK), for the listeners above and the tests.
Text StateAlertSubject(const HealthReport& report);
Text StateAlertBody(const HealthReport& report);
Text RecoveryAlertSubject();
Text RecoveryAlertBody(const HealthReport& report);
Text StockLowSubject(const StockLowEvent& event);
Text StockLowBody(const StockLowEvent& event);
Text SaleNoticeSubject(const SaleEvent& sale);
Text SaleNoticeBody(const SaleEvent& sale);

}  // namespace qelt
