#pragma once
// The shop's state in the window: the status lines of the monitor page and the bottom bar,
// the tray icon, the state history and the stock alerts, all fed from one ShopHealth through
// one presenter on the window's thread.

#include <QObject>
#include <QPointer>
#include <functional>

#include "health/shop_health.h"
#include "records/record_list.h"
#include "shell/health_history_dialog.h"

class QLabel;
class QWidget;

namespace qelt {

class HealthPresenter;
class HealthStatusLine;
class TrayIcon;

class WindowHealth final : public QObject {
  public:
    // window: the main window, parent of the lines and the history; showWindow and quit: the
    // tray menu's entries.
    WindowHealth(ShopHealth& health, QWidget* window, std::function<void()> showWindow,
                 std::function<void()> quit);

    HealthStatusLine* PageLine() const { return pageLine_; }
    HealthStatusLine* BarLine() const { return barLine_; }
    TrayIcon& Tray() const { return *tray_; }
    HealthPresenter& Presenter() const { return *presenter_; }

    // Opens the state history, newest first; null until then.
    void ShowHistory();
    HealthHistoryDialog* History() const { return history_; }
    // The window went to the tray: said once per run, so the seller knows what goes on
    // without it (monitoring or not, and a state that holds deliveries up).
    void TellStillRunning();

    // Rows first to last of the product list were added: a stock alert of their identifier
    // is over.
    void ProductsAdded(const RecordList& products, int first, int last);

    // The window closes and waits for the work under way: a line across its foot, over the
    // greyed pages, says what it waits for (a mail server's answer) and until when.
    void ShowClosing();
    QLabel* ClosingLabel() const { return closing_; }

  private:
    // A stock alert: a line under the state and a notification, never a box that waits.
    void stockLow(const StockLowEvent& event);

    ShopHealth& health_;
    QWidget* window_;
    HealthPresenter* presenter_ = nullptr;
    HealthStatusLine* pageLine_ = nullptr;
    HealthStatusLine* barLine_ = nullptr;
    TrayIcon* tray_ = nullptr;
    QPointer<HealthHistoryDialog> history_;
    // The identifier the alert line tells of; empty: no line.
    Text alerted_;
    bool toldStillRunning_ = false;
    QLabel* closing_ = nullptr;
};

}  // namespace qelt
