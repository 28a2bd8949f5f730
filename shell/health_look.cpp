#include "shell/health_look.h"

#include <QPixmap>

#include "platform/qt/qt_text.h"
#include "shell/pictures/state_icon.h"

namespace qelt {

namespace {

// Outside texts (a server's reply) can be long: the line keeps to one line.
constexpr qsizetype kDetailCharacters = 120;

QString detailOf(const HealthReport& report) {
    QString detail = platform::gbkToQStringCut(report.detail, kDetailCharacters);
    detail.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return detail.simplified();
}

// The bar has room for the time alone: "2026年12月20日15时14分2秒" gives "15时14分2秒". The
// whole time stays in the tooltip.
QString timeOfDay(const Text& when) {
    const QString whole = platform::gbkToQString(when);
    const qsizetype day = whole.indexOf(QChar(u'日'));
    return day >= 0 ? whole.mid(day + 1).trimmed() : whole;
}

}  // namespace

QColor StateColour(ShopState state) {
    switch (state) {
        case ShopState::Idle:
            return QColor(0x80, 0x80, 0x80);
        case ShopState::Normal:
            return QColor(0x26, 0xa2, 0x69);
        case ShopState::SignedOut:
            return QColor(0xdb, 0xa1, 0x00);
        case ShopState::NetworkError:
            return QColor(0xe5, 0x54, 0x0b);
        case ShopState::PageChanged:
            return QColor(0x91, 0x41, 0xac);
        case ShopState::MailFailing:
            return QColor(0xc0, 0x1c, 0x28);
        case ShopState::LedgerUnreadable:
            return QColor(0x86, 0x5e, 0x3c);
    }
    return Qt::gray;
}

QIcon StateIcon(ShopState state) {
    const StateMark mark = state == ShopState::Idle     ? StateMark::Pause
                           : state == ShopState::Normal ? StateMark::Check
                                                        : StateMark::Warning;
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(DrawStateIcon(side, StateColour(state), mark)));
    return icon;
}

QString StateName(ShopState state) {
    return platform::gbkToQString(ShopStateText(state));
}

QString StateLine(const HealthReport& report, const QString& separator) {
    QString line = QStringLiteral("状态：") + StateName(report.state);
    if (!report.since.empty())
        line +=
            QStringLiteral("（自 ") + platform::gbkToQString(report.since) + QStringLiteral("）");
    if (report.state == ShopState::Normal && !report.lastScan.empty())
        line += QStringLiteral("  上次扫描：") + platform::gbkToQString(report.lastScan);
    QString detail = detailOf(report);
    // The network library's reasons are English ("Could not resolve host: ..."): a Chinese
    // sentence first, its words after, for the seller who searches for them.
    if (report.state == ShopState::NetworkError && !detail.isEmpty() &&
        detail.front().unicode() < 0x2E80) {
        detail = QStringLiteral("无法连接支付宝（网络库的原因：") + detail + QStringLiteral("）");
    }
    // Idle has a detail while monitoring starts ("正在读取交易记录"): shown too.
    if ((IsBadState(report.state) || report.state == ShopState::Idle) && !detail.isEmpty())
        line += separator + detail;
    if (const QString wait = WaitLine(report); !wait.isEmpty()) line += separator + wait;
    // The second mail account carries the mails: the seller should see to the first.
    if (report.backupMailInUse) {
        QString account = platform::gbkToQStringCut(report.mailAccount, kDetailCharacters);
        account.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        line += separator + QStringLiteral("发货邮箱：") + account.simplified();
    }
    // Payments that were never listed stay on the line until monitoring starts again.
    if (!report.unread.empty()) line += separator + platform::gbkToQString(report.unread);
    return line;
}

QString WaitLine(const HealthReport& report) {
    if (report.waitingFor.empty()) return {};
    return QStringLiteral("正在等待") + platform::gbkToQString(report.waitingFor) +
           QStringLiteral("，最晚到 ") + timeOfDay(report.waitUntil);
}

QString ClosingLine(const HealthReport& report) {
    const QString wait = WaitLine(report);
    if (wait.isEmpty()) return QStringLiteral("正在关闭：等待正在进行的发货和邮件结束……");
    return QStringLiteral("正在关闭：") + wait + QStringLiteral("，之后关闭");
}

QString StateShortLine(const HealthReport& report) {
    QString line = StateName(report.state);
    if (!report.unread.empty()) line += QStringLiteral(" · 有付款未能读取");
    if (report.backupMailInUse) line += QStringLiteral(" · 备用邮箱发货");
    // The scans stand still while a mail waits: the wait is the news.
    if (!report.waitingFor.empty())
        return line + QStringLiteral(" · 等待邮件服务器，最晚到 ") + timeOfDay(report.waitUntil);
    if (report.state == ShopState::Normal && !report.lastScan.empty())
        return line + QStringLiteral(" · 上次扫描 ") + timeOfDay(report.lastScan);
    if (!report.since.empty()) line += QStringLiteral(" · 自 ") + timeOfDay(report.since);
    return line;
}

QString StateToolTip(const HealthReport& report) {
    return QStringLiteral("QELT 卡密自动发货\n") + StateLine(report);
}

}  // namespace qelt
