// QELT: the program's entry. Sets up what the browsers need, reads the settings once and
// opens the window; the program ends when the window is closed.
#include <QApplication>

#include "platform/base/files.h"
#include "platform/qt/web_engine_setup.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/settings.h"

int main(int argc, char** argv) {
    qelt::platform::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qelt"));
    qelt::platform::setCurrentFolder(qelt::runDirectory());

    const qelt::Text dataFolder = qelt::Settings::DataFolder();
    const qelt::Settings settings = qelt::Settings::Load(dataFolder);
    qelt::Application application(settings, dataFolder);
    application.Window().show();
    return app.exec();
}
