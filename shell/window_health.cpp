#include "shell/window_health.h"

#include <QLabel>
#include <QWidget>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"

#include "shell/health_history_dialog.h"
#include "shell/health_look.h"
#include "shell/health_presenter.h"
#include "shell/health_status_line.h"
#include "shell/tray_icon.h"

namespace qelt {

WindowHealth::WindowHealth(ShopHealth& health, QWidget* window, std::function<void()> showWindow,
                           std::function<void()> quit)
    : QObject(window), health_(health), window_(window) {
    presenter_ = new HealthPresenter(health_, this);
    pageLine_ = new HealthStatusLine(HealthStatusLine::Form::Full, [this] { ShowHistory(); });
    barLine_ = new HealthStatusLine(HealthStatusLine::Form::Short, [this] { ShowHistory(); });
    tray_ = new TrayIcon(std::move(showWindow), std::move(quit), this);
    presenter_->AddView([this](const HealthReport& report) {
        pageLine_->Show(report);
        barLine_->Show(report);
        tray_->Show(report);
        if (closing_) closing_->setText(ClosingLine(report));
    });
    presenter_->AddChangeView([this](const HealthReport& change) {
        tray_->Changed(change);
        // An open history gains the change at once.
        if (history_ && history_->isVisible())
            history_->Fill(health_.History(), health_.HistoryProblem());
    });
    presenter_->AddStockLowView([this](const StockLowEvent& event) { stockLow(event); });
    presenter_->AddUnreadView([this](const UnreadEvent& event) {
        tray_->Notify(QStringLiteral("QELT：有付款未能读取"),
                      platform::gbkToQString(UnreadPaymentsText(event.count, event.since)), true);
    });
    // Told at the start, beside the other files that cannot be read; a write that fails later
    // is named in the history itself.
    const Text problem = health_.HistoryProblem();
    if (!problem.empty()) {
        platform::messageBox(problem + GBK("\r\n监控和发货照常进行，只是状态的变化不会保存。"),
                             platform::kMessageError);
    }
}

void WindowHealth::ShowClosing() {
    if (closing_) return;
    // A child of the window itself: the close greys the pages out, not this line.
    closing_ = new QLabel(window_);
    closing_->setObjectName(QStringLiteral("标签_正在关闭"));
    closing_->setAutoFillBackground(true);
    closing_->setBackgroundRole(QPalette::ToolTipBase);
    closing_->setForegroundRole(QPalette::ToolTipText);
    closing_->setMargin(6);
    QFont bold = closing_->font();
    bold.setBold(true);
    closing_->setFont(bold);
    closing_->setText(ClosingLine(health_.Now()));
    const int height = closing_->sizeHint().height();
    closing_->setGeometry(0, window_->height() - height, window_->width(), height);
    closing_->show();
    closing_->raise();
    // Shown before the close starts to wait.
    closing_->repaint();
}

void WindowHealth::ShowHistory() {
    if (!history_) history_ = new HealthHistoryDialog(window_);
    history_->Show(health_.History(), health_.HistoryProblem());
}

void WindowHealth::stockLow(const StockLowEvent& event) {
    const QString identifier = platform::gbkToQString(event.identifier);
    const QString text =
        (event.left <= 0
             ? QStringLiteral("库存提醒：“%1”已无卡密").arg(identifier)
             : QStringLiteral("库存提醒：“%1”只剩 %2 个卡密").arg(identifier).arg(event.left)) +
        QStringLiteral("（%1），请及时补货。").arg(platform::gbkToQString(event.time));
    pageLine_->ShowAlert(text);
    alerted_ = event.identifier;
    tray_->Notify(QStringLiteral("QELT：库存不足"), text, true);
}

void WindowHealth::ProductsAdded(const RecordList& products, int first, int last) {
    for (int row = first; !alerted_.empty() && row <= last; ++row) {
        if (products.ReadCell(row, ProductColumn::Identifier) == alerted_) {
            alerted_.clear();
            pageLine_->ShowAlert({});
        }
    }
}

void WindowHealth::TellStillRunning() {
    if (toldStillRunning_) return;
    toldStillRunning_ = true;
    const HealthReport now = health_.Now();
    QString text = QStringLiteral("窗口已收到托盘。");
    if (now.state == ShopState::Idle) {
        text += QStringLiteral("监控未开始，不会自动发货。");
    } else if (IsBadState(now.state)) {
        text += StateLine(now) + QStringLiteral("\n发货已受影响，请尽快处理。");
    } else {
        text += QStringLiteral("监控和发货照常进行。");
    }
    tray_->Notify(QStringLiteral("QELT 仍在运行"),
                  text + QStringLiteral("\n点击托盘图标可再打开窗口，从托盘菜单“退出”才会结束"
                                        "程序。"),
                  IsBadState(now.state));
}

}  // namespace qelt
