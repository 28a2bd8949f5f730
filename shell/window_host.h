#pragma once
// The payment worker's view of the window: every step handed over to the window's thread,
// given the window's lists, the texts of its boxes and its record store's writes.

#include "delivery/monitor_host.h"

namespace qelt {

class MainWindow;

class WindowHost final : public MonitorHost {
  public:
    explicit WindowHost(MainWindow& window) : window_(window) {}
    void RunOnUi(const std::function<void(WindowSide&)>& step) override;
    TradeLedger& Ledger() override;

  private:
    MainWindow& window_;
};

}  // namespace qelt
