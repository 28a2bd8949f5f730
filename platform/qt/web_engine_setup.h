#pragma once
// What Qt WebEngine needs before the QApplication is created.

namespace qelt::platform {

// Shares the OpenGL contexts between the window and the browsers, and switches Chromium's
// sandbox off when, and only when, the program runs as root: the sandbox cannot start for the
// root user, and without this the browsers would stay blank.
void prepareWebEngine();

// The sandbox part of prepareWebEngine.
void disableSandboxWhenRoot();
bool runningAsRoot();

}  // namespace qelt::platform
