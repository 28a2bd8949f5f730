#pragma once
// "登录后自动启动": an XDG autostart entry, $XDG_CONFIG_HOME/autostart/example.qelt.desktop,
// that the desktop runs at each login of the seller. The entry names the program's own file
// and the data folder, so the program started at login opens the lists the seller works with.

#include <QString>

namespace qelt {

// The entry's path: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
QString AutostartEntryPath();
bool HasAutostartEntry();
// The entry's text: "Exec" with its arguments quoted as desktop files quote them.
QString AutostartEntryText(const QString& program, const QString& dataFolder);
// Writes it atomically; the reason when it could not be written (empty when written).
QString WriteAutostartEntry(const QString& program, const QString& dataFolder);
// The reason when it could not be removed (empty when removed or never there).
QString RemoveAutostartEntry();

}  // namespace qelt
