#pragma once
// The program in the desktop's tray: a picture in the colour of the shop's state, the state
// in its tooltip, a notification at each change to a state the seller must act on, and a menu
// to bring the window back or to end the program. Without a tray on the desktop nothing is
// shown, and the window keeps to its own lines.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "health/shop_health.h"

class QMenu;

namespace qelt {

class TraySurface;

class TrayIcon final : public QObject {
  public:
    // showWindow: brings the window back; quit: the window's normal close, then the end.
    TrayIcon(std::function<void()> showWindow, std::function<void()> quit,
             QObject* parent = nullptr);
    ~TrayIcon() override;

    bool Available() const { return surface_ != nullptr; }
    // The state now: the picture and the tooltip.
    void Show(const HealthReport& report);
    // A change of state: a notification when the new one needs the seller.
    void Changed(const HealthReport& change);
    // A notification that is not a state (a stock alert, the window gone to the tray).
    void Notify(const QString& title, const QString& text, bool warning);
    // A click on the last notification; about: the state it told of, none for another. Until
    // set, the click brings the window back.
    void OnNoticeClicked(std::function<void(std::optional<ShopState> about)> clicked);
    QMenu* Menu() const { return menu_.get(); }

    // The waits between the tries for a tray missing at start, in milliseconds.
    static void SetRetryDelays(std::vector<int> delays);

  private:
    void makeSurface();
    void retry(std::size_t attempt);

    std::function<void()> showWindow_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<TraySurface> surface_;
    std::optional<ShopState> shown_;
    QString toolTip_;
    std::optional<ShopState> noticeAbout_;
    std::function<void(std::optional<ShopState>)> noticeClicked_;
};

}  // namespace qelt
