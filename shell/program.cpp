#include "shell/program.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "platform/base/files.h"
#include "platform/qt/web_engine_setup.h"
#include "settings/settings.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/pictures/program_icon.h"

namespace qelt {

namespace {

QIcon programIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(side)));
    return icon;
}

}  // namespace

int RunProgram(int argc, char** argv,
               const std::function<void(QApplication&, Application&)>& whenShown) {
    platform::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qelt"));
    // The desktop matches the window to the installed menu entry, and shows the same icon.
    QApplication::setDesktopFileName(QStringLiteral("example.qelt"));
    QApplication::setWindowIcon(programIcon());
    platform::setCurrentFolder(runDirectory());

    const Text dataFolder = Settings::DataFolder();
    const Settings settings = Settings::Load(dataFolder);
    Application application(settings, dataFolder);
    application.Window().show();
    if (whenShown) whenShown(app, application);
    return app.exec();
}

}  // namespace qelt
