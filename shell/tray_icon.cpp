#include "shell/tray_icon.h"

#include <QIcon>
#include <QMenu>
#include <QTimer>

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
    noticeClicked_ = [showWindow](std::optional<ShopState>) { showWindow(); };
    showWindow_ = std::move(showWindow);
    makeSurface();
    // A program started with the desktop session can come up before the tray does: asked
    // again a few times before the window goes on without it.
    if (!surface_) retry(0);
}

namespace {

std::vector<int>& retryDelays() {
    static std::vector<int> delays{2000, 5000, 10000, 30000};
    return delays;
}

}  // namespace

void TrayIcon::SetRetryDelays(std::vector<int> delays) {
    retryDelays() = std::move(delays);
}

void TrayIcon::makeSurface() {
    surface_ = MakeTraySurface(menu_.get(), showWindow_, [this] {
        if (noticeClicked_) noticeClicked_(noticeAbout_);
    });
}

void TrayIcon::retry(std::size_t attempt) {
    if (attempt >= retryDelays().size()) return;
    QTimer::singleShot(retryDelays()[attempt], this, [this, attempt] {
        makeSurface();
        if (!surface_) {
            retry(attempt + 1);
            return;
        }
        // What the window showed meanwhile.
        if (shown_) surface_->SetIcon(StateIcon(*shown_));
        if (!toolTip_.isEmpty()) surface_->SetToolTip(toolTip_);
    });
}

TrayIcon::~TrayIcon() {
    // The surface holds the menu until it goes.
    surface_.reset();
}

void TrayIcon::Show(const HealthReport& report) {
    // Kept without a tray as well: one that comes later shows the state of then.
    // Called at every scan, when only the tooltip's last scan moves: the picture goes to the
    // desktop at a change of state alone.
    if (report.state != shown_) {
        shown_ = report.state;
        if (surface_) surface_->SetIcon(StateIcon(report.state));
    }
    const QString toolTip = StateToolTip(report);
    if (toolTip != toolTip_) {
        toolTip_ = toolTip;
        if (surface_) surface_->SetToolTip(toolTip_);
    }
}

void TrayIcon::Changed(const HealthReport& change) {
    if (!IsBadState(change.state)) return;
    Notify(QStringLiteral("QELT：") + StateName(change.state),
           StateLine(change) + QStringLiteral("\n发货已受影响，请尽快处理。"), true);
    noticeAbout_ = change.state;
}

void TrayIcon::Notify(const QString& title, const QString& text, bool warning) {
    noticeAbout_.reset();
    if (surface_) surface_->Notify(title, text, warning);
}

void TrayIcon::OnNoticeClicked(std::function<void(std::optional<ShopState>)> clicked) {
    noticeClicked_ = std::move(clicked);
}

}  // namespace qelt
