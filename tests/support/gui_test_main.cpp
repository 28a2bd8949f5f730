// GoogleTest entry for widget tests: one QApplication for the whole run, on the offscreen
// platform unless the environment names another.
//
// The offscreen platform's own screen is 800×600, smaller than the window's default size: the
// window would shrink to fit it (MainWindow::FitToScreen). The tests get a desktop's screen,
// 1280×800, unless QT_QPA_PLATFORM names its own (a small screen's test does).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string config;
    if (!std::getenv("QT_QPA_PLATFORM")) {
        const char* tmp = std::getenv("TMPDIR");
        config = std::string(tmp && *tmp ? tmp : "/tmp") + "/qelt-offscreen-" +
                 std::to_string(getpid()) + ".json";
        std::ofstream(config) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, )"
                              << R"("width": 1280, "height": 800, "logicalDpi": 96}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }
    QApplication app(argc, argv);
    // Read as the platform started: the file is no longer needed, and no run leaves one behind.
    if (!config.empty()) std::remove(config.c_str());
    // A child the test starts (the program itself) inherits the plain offscreen platform.
    if (!config.empty()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
