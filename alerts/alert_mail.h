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

#include "alerts/alert_gate.h"
#include "delivery/monitor_host.h"
#include "health/shop_health.h"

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

class AlertMail {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Listens to health from now on and sets its stock threshold. health and mail outlive
    // this object's use of them: both until its end. clock: the steady clock when empty. The
    // state changes are mailed as an AlertGate lets them (the changes of the last hour in
    // health's history count as mailed); 邮箱异常 never is: the alert would go through the
    // very account that fails (and each try is one more refused login, which providers
    // punish by locking the account); the window and the phone push tell it.
    AlertMail(ShopHealth& health, MailSender& mail, AlertSettings settings, Clock clock = {});
    // The same with a mail of the alerts' own: its end does not wait for a mail under way,
    // which keeps the mail alive until it is done and is forgotten (it writes no journal), so
    // that a window closing with the network down does not wait for the mail's time-outs.
    AlertMail(ShopHealth& health, std::shared_ptr<MailSender> mail, AlertSettings settings,
              Clock clock = {});
    // The mails not begun are dropped; one under way is finished first, or abandoned (above).
    ~AlertMail();
    AlertMail(const AlertMail&) = delete;
    AlertMail& operator=(const AlertMail&) = delete;

    // A mail of the seller's own (the daily digest), queued behind the alerts: to the alert
    // address, from the sending account. done, when given, hears its outcome on the mail's
    // thread, under the alerts' lock (it must not call back into this object), unless this
    // object has ended meanwhile.
    void Queue(Text subject, Text body, std::function<void(const MailResult&)> done = {});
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
        Text recipient;
        Text sender;
        std::function<void(const MailResult&)> done{};
    };
    struct Shared;
    void listen(ShopHealth& health, bool saleNotice);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

// The texts of the alert mails (GBK), for the listeners above and the tests.
Text StateAlertSubject(const HealthReport& report);
Text StateAlertBody(const HealthReport& report);
Text RecoveryAlertSubject();
Text RecoveryAlertBody(const HealthReport& report);
Text UnreadSubject(const UnreadEvent& event);
Text UnreadBody(const UnreadEvent& event);
Text StockLowSubject(const StockLowEvent& event);
Text StockLowBody(const StockLowEvent& event);
Text SaleNoticeSubject(const SaleEvent& sale);
Text SaleNoticeBody(const SaleEvent& sale);

}  // namespace qelt
