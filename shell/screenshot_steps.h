#pragma once
// What every screenshot takes: time for the window to settle, and a picture written with its
// name told on the output (and on the error output when it cannot be written).

#include <QImage>
#include <QString>

namespace qelt {

// Serves the window's events for that long: pages and browsers draw in their own time.
void WaitForScreenshot(int milliseconds);
// False when the file could not be written.
bool SaveScreenshot(const QImage& picture, const QString& file);

}  // namespace qelt
