#pragma once
// The program from its entry to its end: keeps its memory out of core files, takes the data
// folder for itself, reads the settings once, sets up what the browsers need, opens the
// window and runs until it is closed.

#include <functional>

#include "text/text.h"

class QApplication;

namespace qelt {

class Application;

namespace platform {
class DataFolderLock;
}

// The exit status of a start that another program's hold on the data folder refused.
inline constexpr int kDataFolderInUseExit = 3;
// ... and of one refused because the data folder is another account's.
inline constexpr int kDataFolderNotOwnedExit = 5;

// whenShown, if given, runs once the window is shown, before the event loop (measurements
// use it to act as the seller would).
int RunProgram(int argc, char** argv,
               const std::function<void(QApplication&, Application&)>& whenShown = {});

// Tells the seller what stands in the way, after the lock of the data folder was tried: false
// when the program must end at once, before it reads or writes anything of the folder
// (another program holds it, or it is another account's). A lock that could not be taken at all is
// told with the reason and lets the program go on: the seller still sees the lists and hears why
// their changes do not stay. Window thread.
bool AcceptDataFolderLock(const platform::DataFolderLock& lock, const Text& dataFolder);

}  // namespace qelt
