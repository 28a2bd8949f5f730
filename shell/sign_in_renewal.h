#pragma once
// When the Alipay sign-in lapses while monitoring runs (the state 未登录), the login browser
// opens the sign-in page again, out from under the notice that hides it during monitoring,
// and a line above it says why; monitoring goes on. The seller's new sign-in reaches the
// shared cookie store through the browser, and the worker's next fetch carries it: nothing
// here needs to stop or restart anything. Once a scan gets past the sign-in again the line goes
// and the browser is put away as at the start of monitoring.

#include <QObject>

#include "health/shop_health.h"

namespace qelt {

class MainWindow;

class SignInRenewal final : public QObject {
  public:
    // A child of the window.
    explicit SignInRenewal(MainWindow& window);

    // Each change of the shop's state, on the window's thread.
    void StateChanged(const HealthReport& change);

  private:
    MainWindow& window_;
    bool asking_ = false;
};

}  // namespace qelt
