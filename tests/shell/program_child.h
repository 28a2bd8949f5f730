#pragma once
// The program as a child process of its test, so the test can kill it or read its memory:
// the test binary started again with one test's filter, that test running the program with
// the settings of a file that an environment variable names.

#include <sys/types.h>

#include <optional>
#include <string>

#include <QUrl>
#include <vector>

#include "platform/qt/message_box_recorder.h"
#include "shell/application.h"
#include "settings/settings.h"

namespace qelt::test {

// The settings the parent wrote, or nothing when this process is not the child.
std::optional<Settings> ChildSettings(const char* variable);
// Writes settings lines "Name=value" (GBK values as they are) for the child.
void WriteChildSettings(const std::string& path, const Settings& settings);

// The program as the child runs it: over the data folder of its settings, its boxes recorded,
// the window shown and signed in at the sandbox as a person would in the login browser.
struct SignedInProgram {
    explicit SignedInProgram(const Settings& settings);
    platform::MessageBoxRecorder boxes;
    std::vector<QUrl> browsersMade;
    Application app;
};

struct Child {
    pid_t pid = -1;
    int input = -1;  // the write end of the child's standard input, when asked for
};

// Starts this test binary again running only `test`, with variable=settingsPath in its
// environment and its standard output in outputPath.
Child StartChild(const std::string& test, const char* variable, const std::string& settingsPath,
                 const std::string& outputPath, bool withInput = false);

}  // namespace qelt::test
