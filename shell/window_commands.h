#pragma once
// The seller's commands (`qelt status`, `qelt stock add`, `qelt sold`) while the window holds
// the data folder: the window serves the folder's inbox of commands (headless/command_inbox.h)
// on its own thread, a few times a second, as the service does, so a key added from a shell
// shows in the stock page at once and the next payment finds it.

#include <QObject>
#include <QTimer>

#include "headless/command_inbox.h"
#include "text/text.h"

namespace qelt {

class MainWindow;

class WindowCommands final : public QObject {
  public:
    // The window outlives this object.
    WindowCommands(MainWindow& window, Text dataFolder);

  private:
    void serve();

    MainWindow& window_;
    Text dataFolder_;
    CommandInbox inbox_;
    QTimer timer_;
};

}  // namespace qelt
