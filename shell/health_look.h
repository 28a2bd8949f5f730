#pragma once
// How the window shows the shop's state: its colour, its tray picture and its words, the same
// on the monitor page, in the bottom bar, in the tray and in the state history.

#include <QColor>
#include <QIcon>
#include <QString>

#include "health/shop_health.h"

namespace qelt {

QColor StateColour(ShopState state);
// The tray's picture, at every size the desktop may ask for.
QIcon StateIcon(ShopState state);
// "未登录", "正常", ...
QString StateName(ShopState state);

// The whole line of the monitor page: the state, since when, the last scan for a shop that
// works, the detail (the error, the server's reason) for one that does not, what a mail
// waits for, and the second mail account while it carries the mails. separator: between the state,
// the detail and the wait.
QString StateLine(const HealthReport& report, const QString& separator = QStringLiteral("  "));
// The bottom bar's short form: the state and a mail's wait, the last scan or since when.
QString StateShortLine(const HealthReport& report);
// "正在等待邮件服务器 smtp.qq.com 的答复，最晚到 15时16分2秒"; empty while no mail waits.
QString WaitLine(const HealthReport& report);
// The line shown while the window closes: what the close waits for, and until when.
QString ClosingLine(const HealthReport& report);
// The tray's tooltip: the program and the state line.
QString StateToolTip(const HealthReport& report);

}  // namespace qelt
