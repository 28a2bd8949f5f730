#pragma once
// The program's own icon, drawn in the manner of the toolbar pictures: a blue rounded tile
// with a card key on a white card and an orange badge with an envelope for the mail that
// carries it. Drawn for the window and, at build time, for the desktop's icon theme.

#include <QImage>

namespace qelt {

// A square picture of side pixels with a transparent surround.
QImage DrawProgramIcon(int side);

}  // namespace qelt
