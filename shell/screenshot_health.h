#pragma once
// The screenshots of the shop's states: the window with its status lines in each state
// (state-<n>.png), the tray's pictures side by side (tray-icons.png) and the state history
// (state-history.png).

#include <QString>

namespace qelt {

class MainWindow;

// False when a picture could not be written.
bool SaveHealthScreenshots(MainWindow& window, const QString& out);

}  // namespace qelt
