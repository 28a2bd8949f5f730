// The peer of the idle figures: the least a program with one Qt WebEngine browser costs. A
// window with one view on an off-the-record profile, as the program's browsers have; the view
// shows one page and is then hidden inside the shown window, as the sign-in browser is while
// monitoring runs.
//
//   qelt_bench_browser_floor <address>
//   QELT_BENCH_HIDE_AFTER_MS=n   hides the view n ms after its page has loaded (default 0)
//
// Prints "HIDDEN" once the view is hidden.

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/web_engine_setup.h"

int main(int argc, char** argv) {
    qelt::platform::prepareWebEngine();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelt_bench_browser_floor <address>\n");
        return 2;
    }
    QWebEngineProfile profile;
    QWidget window;
    window.resize(800, 600);
    auto* view = new QWebEngineView(&window);
    view->setPage(new QWebEnginePage(&profile, view));
    view->resize(800, 600);
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool) {
        const char* after = std::getenv("QELT_BENCH_HIDE_AFTER_MS");
        QTimer::singleShot(after ? std::atoi(after) : 0, view, [view] {
            view->hide();
            std::printf("HIDDEN\n");
            std::fflush(stdout);
        });
    });
    window.show();
    view->load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    const int status = app.exec();
    // The page must go before its profile.
    delete view;
    return status;
}
