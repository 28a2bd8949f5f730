#include "shell/tray_surface.h"

#include <QSystemTrayIcon>

namespace qelt {

namespace {

class SystemTray final : public TraySurface {
  public:
    SystemTray(QMenu* menu, std::function<void()> activated) {
        icon_.setContextMenu(menu);
        QObject::connect(
            &icon_, &QSystemTrayIcon::activated,
            [activated = std::move(activated)](QSystemTrayIcon::ActivationReason why) {
                // The menu has its own entry to show the window.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    activated();
                }
            });
    }
    void Show(const QIcon& icon, const QString& toolTip) override {
        icon_.setIcon(icon);
        icon_.setToolTip(toolTip);
        icon_.show();
    }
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

std::unique_ptr<TraySurface> MakeTraySurface(QMenu* menu, std::function<void()> activated) {
    if (maker()) return maker()(menu, std::move(activated));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    return std::make_unique<SystemTray>(menu, std::move(activated));
}

void SetTraySurfaceMaker(TraySurfaceMaker instance) {
    maker() = std::move(instance);
}

}  // namespace qelt
