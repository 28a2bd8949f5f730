#pragma once
// Where the tray icon shows: the desktop's system tray, or in tests a recorder. A desktop
// without a tray gives no surface, and the window goes on without one.

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QMenu;

namespace qelt {

class TraySurface {
  public:
    virtual ~TraySurface() = default;
    // Shows the icon, or changes its picture. Each call sends the picture at every size to
    // the desktop (or writes it to a file there): for a change of state only.
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetToolTip(const QString& toolTip) = 0;
    // A notification of the desktop beside the icon; warning: a state the seller must act on.
    virtual void Notify(const QString& title, const QString& text, bool warning) = 0;
};

// menu: the icon's context menu, kept by the caller; activated: the icon was clicked;
// noticeClicked: the last notification was.
using TraySurfaceMaker = std::function<std::unique_ptr<TraySurface>(
    QMenu* menu, std::function<void()> activated, std::function<void()> noticeClicked)>;

// The desktop's tray, or null when it has none.
std::unique_ptr<TraySurface> MakeTraySurface(QMenu* menu, std::function<void()> activated,
                                             std::function<void()> noticeClicked);
// For tests: what MakeTraySurface makes from now on; empty: the desktop's again.
void SetTraySurfaceMaker(TraySurfaceMaker maker);

}  // namespace qelt
