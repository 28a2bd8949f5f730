// The peer of the idle figures: the least a program with one Qt WebEngine browser costs. One
// view on an off-the-record profile, as the program's browsers have, shows one page and is
// then hidden, as the sign-in browser is while monitoring runs.
//
//   qelt_bench_browser_floor <address>
//
// Prints "HIDDEN" once the page has loaded and the view is hidden.

#include <QApplication>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>

#include "platform/qt/web_engine_setup.h"

int main(int argc, char** argv) {
    qelt::platform::prepareWebEngine();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelt_bench_browser_floor <address>\n");
        return 2;
    }
    QWebEngineProfile profile;
    QWebEngineView view;
    QWebEnginePage* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&view](bool) {
        view.hide();
        std::printf("HIDDEN\n");
        std::fflush(stdout);
    });
    view.resize(800, 600);
    view.show();
    view.load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}
