#pragma once
// The program from its entry to its end: sets up what the browsers need, reads the settings
// once, opens the window and runs until it is closed.

#include <functional>

class QApplication;

namespace qelt {

class Application;

// whenShown, if given, runs once the window is shown, before the event loop (measurements
// use it to act as the seller would).
int RunProgram(int argc, char** argv,
               const std::function<void(QApplication&, Application&)>& whenShown = {});

}  // namespace qelt
