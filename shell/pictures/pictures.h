#pragma once
// The program's own pictures, drawn when they are first needed: the toolbar buttons, the
// monitoring buttons, the mail test button and the two mode pictures. Each is a rounded tile
// with a simple drawn sign and, where the button has no caption of its own, the words of
// what it does, so it reads clearly at its size.

#include <QPixmap>
#include <QSize>

namespace qelt {

enum class Picture {
    ToolbarSignIn,
    ToolbarStock,
    ToolbarMonitor,
    ToolbarHelp,
    ToolbarSettings,
    Start,  // sign only: the start button carries its caption beside it
    Monitoring,
    MailTest,
    ModeSwitch,
    ModeRestore,
};

QSize PictureSize(Picture picture);
// For the given device pixel ratio, so the picture stays sharp on dense screens.
QPixmap DrawPicture(Picture picture, qreal devicePixelRatio = 1.0);

}  // namespace qelt
