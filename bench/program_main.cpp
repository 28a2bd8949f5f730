// The program as shell/main.cpp composes it, for whole-process measurements: the same
// settings, data folder, Application and window, plus what a measurement needs and a person
// would do by hand.
//
//   QELT_BENCH_START_AFTER_MS=n   presses "开始监控" n ms after the window's event loop has
//                                 started (the seller's click), and prints "MONITORING"
//   QELT_BENCH_QUIT_AT_START=1    ends the program as soon as its event loop has started
//   QELT_BENCH_PAINTS=1           prints "PAINT <time> <class> <name>" for each widget painted
//                                 (and RESIZE, MOVE, LAYOUT, STYLE, PALETTE for those events),
//                                 to find what redraws a window left alone
//   QELT_BENCH_PAGE=n             shows page n (0 the sign-in page, 3 the monitor page) with the
//                                 press, as a seller who watches the shop
//
// It prints "EVENTLOOP <ms>", the time from the start of main to the first turn of the event
// loop after the window was shown (the record files loaded into the lists, the window shown).

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace {

// Each paint event a widget gets, with the time since the start of the program.
class PaintLog final : public QObject {
  public:
    explicit PaintLog(std::chrono::steady_clock::time_point started) : started_(started) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        const char* what = type == QEvent::Paint           ? "PAINT"
                           : type == QEvent::Resize        ? "RESIZE"
                           : type == QEvent::Move          ? "MOVE"
                           : type == QEvent::LayoutRequest ? "LAYOUT"
                           : type == QEvent::StyleChange   ? "STYLE"
                           : type == QEvent::PaletteChange ? "PALETTE"
                                                           : nullptr;
        if (what) {
            const auto ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - started_)
                                .count();
            std::printf("%s %.1f %s %s\n", what, ms, watched->metaObject()->className(),
                        watched->objectName().toUtf8().constData());
            std::fflush(stdout);
        }
        return false;
    }

  private:
    std::chrono::steady_clock::time_point started_;
};

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    const char* startAfter = std::getenv("QELT_BENCH_START_AFTER_MS");
    const bool quitAtStart = std::getenv("QELT_BENCH_QUIT_AT_START") != nullptr;
    const char* page = std::getenv("QELT_BENCH_PAGE");
    const bool paints = std::getenv("QELT_BENCH_PAINTS") != nullptr;
    return qelt::RunProgram(argc, argv, [&](QApplication& app, qelt::Application& application) {
        if (paints) app.installEventFilter(new PaintLog(started));
        QTimer::singleShot(0, &app, [&, started] {
            const auto ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - started)
                                .count();
            std::printf("EVENTLOOP %.1f\n", ms);
            std::fflush(stdout);
            if (quitAtStart) {
                QApplication::quit();
                return;
            }
            if (startAfter) {
                QTimer::singleShot(std::atoi(startAfter), &app, [&application, page] {
                    if (page) application.Window().Pages()->setCurrentIndex(std::atoi(page));
                    application.Window().StartButton()->click();
                    std::printf("MONITORING\n");
                    std::fflush(stdout);
                });
            }
        });
    });
}
