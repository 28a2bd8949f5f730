// The program as shell/main.cpp composes it, for whole-process measurements: the same
// settings, data folder, Application and window, plus what a measurement needs and a person
// would do by hand.
//
//   QELT_BENCH_START_AFTER_MS=n   presses "开始监控" n ms after the window's event loop has
//                                 started (the seller's click), and prints "MONITORING"
//   QELT_BENCH_QUIT_AT_START=1    ends the program as soon as its event loop has started
//
// It prints "EVENTLOOP <ms>", the time from the start of main to the first turn of the event
// loop after the window was shown (the record files loaded into the lists, the window shown).

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    const char* startAfter = std::getenv("QELT_BENCH_START_AFTER_MS");
    const bool quitAtStart = std::getenv("QELT_BENCH_QUIT_AT_START") != nullptr;
    return qelt::RunProgram(argc, argv, [&](QApplication& app, qelt::Application& application) {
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
                QTimer::singleShot(std::atoi(startAfter), &app, [&application] {
                    application.Window().StartButton()->click();
                    std::printf("MONITORING\n");
                    std::fflush(stdout);
                });
            }
        });
    });
}
