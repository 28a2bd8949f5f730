#include "platform/qt/web_engine_setup.h"

#include <QCoreApplication>
#include <QtGlobal>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace qelt::platform {

bool runningAsRoot() {
#if defined(_WIN32)
    return false;
#else
    return geteuid() == 0;
#endif
}

void disableSandboxWhenRoot() {
    if (runningAsRoot()) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void prepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    disableSandboxWhenRoot();
}

}  // namespace qelt::platform
