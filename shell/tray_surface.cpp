#include "shell/tray_surface.h"

#include <QSystemTrayIcon>

namespace qelt {

namespace {

class SystemTray final : public TraySurface {
  public:
    SystemTray(QMenu* menu, std::function<void()> activated, std::function<void()> noticeClicked) {
        icon_.setContextMenu(menu);
        QObject::connect(&icon_, &QSystemTrayIcon::messageClicked, std::move(noticeClicked));
        QObject::connect(
            &icon_, &QSystemTrayIcon::activated,
            [activated = std::move(activated)](QSystemTrayIcon::ActivationReason why) {
                // The menu has its own entry to show the window.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    activated();
                }
            });
    }
    void SetIcon(const QIcon& icon) override {
        icon_.setIcon(icon);
        if (!icon_.isVisible()) icon_.show();
    }
    void SetToolTip(const QString& toolTip) override { icon_.setToolTip(toolTip); }
    void Notify(const QString& title, const QString& text, bool warning) override {
        icon_.showMessage(title, text,
                          warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    }

  private:
    QSystemTrayIcon icon_;
};

TraySurfaceMaker& maker() {
    static TraySurfaceMaker instance;
    return instance;
}

}  // namespace

std::unique_ptr<TraySurface> MakeTraySurface(QMenu* menu, std::function<void()> activated,
                                             std::function<void()> noticeClicked) {
    if (maker()) return maker()(menu, std::move(activated), std::move(noticeClicked));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    return std::make_unique<SystemTray>(menu, std::move(activated), std::move(noticeClicked));
}

void SetTraySurfaceMaker(TraySurfaceMaker instance) {
    maker() = std::move(instance);
}

}  // namespace qelt
