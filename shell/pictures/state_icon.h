#pragma once
// The tray's pictures: the program's icon with a round badge in the top right corner in the
// colour of the shop's state, marked so that it reads without the colour too (a check for a
// shop that works, an exclamation mark for one that needs the seller, a bar for no
// monitoring).

#include <QColor>
#include <QImage>

namespace qelt {

enum class StateMark { Pause, Check, Warning };

// A square picture of side pixels with a transparent surround.
QImage DrawStateIcon(int side, const QColor& colour, StateMark mark);

}  // namespace qelt
