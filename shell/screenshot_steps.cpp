#include "shell/screenshot_steps.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace qelt {

void WaitForScreenshot(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SaveScreenshot(const QImage& picture, const QString& file) {
    if (!picture.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace qelt
