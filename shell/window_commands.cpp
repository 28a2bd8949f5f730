#include "shell/window_commands.h"

#include <QToolButton>

#include "headless/folder_commands.h"
#include "platform/base/folder_entries.h"
#include "shell/main_window.h"

namespace qelt {

WindowCommands::WindowCommands(MainWindow& window, Text dataFolder)
    : window_(window), dataFolder_(dataFolder), inbox_(std::move(dataFolder)) {
    if (!inbox_.Open()) return;
    connect(&timer_, &QTimer::timeout, this, [this] { serve(); });
    timer_.start(200);
}

void WindowCommands::serve() {
    // From the close on, the lists are the shut-down's: a command then waits and is told no
    // one took it.
    if (window_.IsClosing()) return;
    inbox_.Serve([this](const CommandRequest& request) {
        std::string summary = "监控：";
        summary += window_.MonitoringButton()->isHidden() ? "未运行" : "运行中";
        summary += "（窗口，进程 ";
        summary += std::to_string(platform::processNumber());
        summary += "）\n";
        CommandSite site{window_.Store(),
                         dataFolder_,
                         MonitoringStatus{std::move(summary)},
                         window_.Start().unreadableFiles,
                         {}};
        // The 待处理 actions are the window's own list's: its buttons serve them.
        if (IsPendingAction(request)) {
            return CommandAnswer{kCommandFailed,
                                 "窗口正在使用这个数据文件夹：请在窗口的待处理列表中操作\n"};
        }
        return RunFolderCommand(request, site);
    });
}

}  // namespace qelt
