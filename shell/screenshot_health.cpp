#include "shell/screenshot_health.h"

#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <functional>
#include <iterator>

#include "platform/base/codepage.h"
#include "shell/health_history_dialog.h"
#include "shell/health_look.h"
#include "shell/main_window.h"
#include "shell/page_selection.h"
#include "shell/screenshot_steps.h"
#include "shell/window_health.h"

namespace qelt {

namespace {

// Each state's pictures at the sizes trays use, on a light and on a dark panel.
QImage trayIcons() {
    const ShopState states[] = {ShopState::Idle,
                                ShopState::Normal,
                                ShopState::SignedOut,
                                ShopState::NetworkError,
                                ShopState::PageChanged,
                                ShopState::MailFailing,
                                ShopState::LedgerUnreadable};
    constexpr int kStates = static_cast<int>(std::size(states));
    const int sides[] = {16, 22, 32, 64};
    const int column = 160, rowHeight = 84;
    QImage sheet(column * kStates, rowHeight * 2 + 24, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(QRect(0, rowHeight + 24, sheet.width(), rowHeight), QColor(0x30, 0x30, 0x30));
    for (int s = 0; s < kStates; ++s) {
        const QIcon icon = StateIcon(states[s]);
        p.setPen(Qt::black);
        p.drawText(QRect(s * column, 2, column, 20), Qt::AlignCenter, StateName(states[s]));
        for (int panel = 0; panel < 2; ++panel) {
            int x = s * column + 4;
            const int top = 24 + panel * rowHeight + 10;
            for (int side : sides) {
                p.drawPixmap(x, top + (64 - side) / 2, icon.pixmap(side, side));
                x += side + 4;
            }
        }
    }
    return sheet;
}

}  // namespace

bool SaveHealthScreenshots(MainWindow& window, const QString& out) {
    ShopHealth& health = window.Health();
    health.SetStockLowThreshold(3);
    struct Step {
        const char* name;
        std::function<void()> input;
    };
    const Step steps[] = {
        {"idle", [] {}},
        {"normal",
         [&] {
             health.MonitoringStarted();
             health.ScanRead();
         }},
        {"network-error",
         [&] {
             for (int i = 0; i < kNetworkFailuresForError; ++i)
                 health.ScanFailed(GBK("证书被拒绝：证书尚未生效（系统时间可能不正确）"));
         }},
        {"signed-out", [&] { health.ScanSignedOut(GBK("记录页返回了支付宝登录页面")); }},
        {"page-changed",
         [&] { health.ScanPageChanged(GBK("页面显示共 5 条记录，但一条也未能识别")); }},
        {"mail-failing",
         [&] {
             health.ScanRead();
             health.MailFailed(
                 GBK("服务器拒绝了账号或密码：535 Login fail. Authorization code "
                     "is expired"));
         }},
        {"normal-stock-low",
         [&] {
             health.MailWorked();
             health.ScanRead();
             health.StockLeft("1fcs", 3);
         }},
    };
    window.Pages()->setCurrentIndex(kMonitorPage);
    int n = 0;
    for (const Step& step : steps) {
        step.input();
        WaitForScreenshot(400);
        const QImage picture = window.screen()->grabWindow(window.winId()).toImage();
        if (!SaveScreenshot(picture, out + QStringLiteral("/state-%1-%2.png")
                                               .arg(n++)
                                               .arg(QString::fromLatin1(step.name)))) {
            return false;
        }
    }
    if (!SaveScreenshot(trayIcons(), out + QStringLiteral("/tray-icons.png"))) return false;
    window.HealthView().ShowHistory();
    WaitForScreenshot(500);
    HealthHistoryDialog* history = window.HealthView().History();
    return history &&
           SaveScreenshot(history->grab().toImage(), out + QStringLiteral("/state-history.png"));
}

}  // namespace qelt
