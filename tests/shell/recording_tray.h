#pragma once
// A tray surface that keeps what the window asked of it, installed for the life of a test:
// the desktop's tray is missing on the offscreen platform. The window must end before it.

#include <QImage>
#include <QMenu>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "shell/tray_surface.h"

namespace qelt::test {

struct TrayNote {
    QString title;
    QString text;
    bool warning;
};

class RecordingTray {
  public:
    // available: false gives a desktop without a tray.
    explicit RecordingTray(bool available = true);
    ~RecordingTray();

    // The picture last shown, at the tray's usual size, and how often one was sent.
    QImage icon;
    int iconsSent = 0;
    QString toolTip;
    int toolTipsSent = 0;
    std::vector<TrayNote> notes;
    QMenu* menu = nullptr;
    std::function<void()> activated;
    // A click on the last notification.
    std::function<void()> noticeClicked;

    // The colour at the centre of the state badge of the picture shown.
    QColor badgeColour() const;
    // The action of the menu with the object name.
    QAction* action(const QString& name) const;
};

}  // namespace qelt::test
