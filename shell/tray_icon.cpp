#include "shell/tray_icon.h"

#include <QIcon>
#include <QMenu>

#include "shell/health_look.h"
#include "shell/tray_surface.h"

namespace qelt {

TrayIcon::TrayIcon(std::function<void()> showWindow, std::function<void()> quit, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()) {
    menu_->setObjectName(QStringLiteral("菜单_托盘"));
    QAction* show = menu_->addAction(QStringLiteral("显示窗口"));
    show->setObjectName(QStringLiteral("菜单_显示窗口"));
    connect(show, &QAction::triggered, this, showWindow);
    menu_->addSeparator();
    QAction* end = menu_->addAction(QStringLiteral("退出"));
    end->setObjectName(QStringLiteral("菜单_退出"));
    // Queued: the close may wait for a delivery, serving events, and the menu is still open
    // when the action fires.
    connect(end, &QAction::triggered, this, std::move(quit), Qt::QueuedConnection);
    surface_ = MakeTraySurface(menu_.get(), std::move(showWindow));
}

TrayIcon::~TrayIcon() {
    // The surface holds the menu until it goes.
    surface_.reset();
}

void TrayIcon::Show(const HealthReport& report) {
    if (!surface_) return;
    // Between changes only the tooltip's last scan moves; the picture is drawn at a change.
    if (!icon_ || report.state != shown_) icon_ = std::make_unique<QIcon>(StateIcon(report.state));
    shown_ = report.state;
    surface_->Show(*icon_, StateToolTip(report));
}

void TrayIcon::Changed(const HealthReport& change) {
    if (!IsBadState(change.state)) return;
    Notify(QStringLiteral("QELT：") + StateName(change.state),
           StateLine(change) + QStringLiteral("\n发货已受影响，请尽快处理。"), true);
}

void TrayIcon::Notify(const QString& title, const QString& text, bool warning) {
    if (surface_) surface_->Notify(title, text, warning);
}

}  // namespace qelt
