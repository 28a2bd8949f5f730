#include "shell/program.h"

#include <QApplication>

#include "platform/base/files.h"
#include "platform/qt/web_engine_setup.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "settings/settings.h"

namespace qelt {

int RunProgram(int argc, char** argv,
               const std::function<void(QApplication&, Application&)>& whenShown) {
    platform::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qelt"));
    platform::setCurrentFolder(runDirectory());

    const Text dataFolder = Settings::DataFolder();
    const Settings settings = Settings::Load(dataFolder);
    Application application(settings, dataFolder);
    application.Window().show();
    if (whenShown) whenShown(app, application);
    return app.exec();
}

}  // namespace qelt
