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
// works, the detail (the error, the server's reason) for one that does not.
// separator: between the state and the detail.
QString StateLine(const HealthReport& report, const QString& separator = QStringLiteral("  "));
// The bottom bar's short form: the state and the last scan or since when.
QString StateShortLine(const HealthReport& report);
// The tray's tooltip: the program and the state line.
QString StateToolTip(const HealthReport& report);

}  // namespace qelt
