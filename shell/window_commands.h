#pragma once
// The seller's commands (`qelt status`, `qelt stock add`, `qelt sold`, `qelt pending`) while the
// window holds the data folder: the window serves the folder's inbox of commands
// (headless/command_inbox.h) on its own thread, as soon as a request comes, so a key added from
// a shell shows in the stock page at once and the next payment finds it. A
// 待处理 action goes to the window's own desk, as its buttons' do, and its answer back to the
// command when the worker has served it.

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "commands/command_inbox.h"
#include "monitor/unserved_desk.h"
#include "text/text.h"

namespace qelt {

class MainWindow;

class WindowCommands final : public QObject {
  public:
    // The window outlives this object, which opens the inbox of the window's session and serves
    // it. monitoring: whether the window's monitoring runs, as `qelt status` tells it.
    WindowCommands(MainWindow& window, Text dataFolder, std::function<bool()> monitoring);
    ~WindowCommands() override;

  private:
    void serve();
    void run(const CommandRequest& request, CommandInbox::Reply reply);

    MainWindow& window_;
    std::function<bool()> monitoring_;
    // The commands waiting for the answer of their 待处理 action, in the order asked.
    PendingReplies waiting_;
    // The stock adds taken while the stock page's own add was between its duplicate check and
    // its rows, run in order once it is done.
    std::deque<std::pair<CommandRequest, CommandInbox::Reply>> heldAdds_;
    Text dataFolder_;
    CommandInbox& inbox_;  // the session's
    QTimer timer_;
    // The inbox watched for requests, so a window left alone wakes when one comes and not
    // otherwise: while monitoring, the window's thread has nothing else to do between two
    // scans. The timer runs only where the watch cannot serve: while an add waits for the
    // stock page's own (its end is no change of the inbox), and when the inbox cannot be
    // watched at all.
    QFileSystemWatcher watcher_;
    bool watched_ = false;
    // Watches the inbox again when the watch was lost (the folder removed and made again),
    // then starts or stops the timer for what is left to look at.
    void pace();
};

}  // namespace qelt
