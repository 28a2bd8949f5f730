#include "shell/window_commands.h"

#include <QPointer>

#include "commands/folder_commands.h"
#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "platform/base/process_guard.h"
#include "platform/qt/qt_text.h"
#include "shell/main_window.h"
#include "shell/stock_page.h"
#include "shell/unserved_actions.h"

namespace qelt {

WindowCommands::WindowCommands(MainWindow& window, Text dataFolder,
                               std::function<bool()> monitoring)
    : window_(window),
      monitoring_(std::move(monitoring)),
      dataFolder_(std::move(dataFolder)),
      inbox_(window.Shop().Inbox()) {
    if (!inbox_.Open()) return;
    // The window's listeners stay as long as the window, which may still serve answers after
    // this has gone (its close waits for the worker).
    window_.Unserved().OnAnswer(
        [self = QPointer<WindowCommands>(this)](const UnservedAnswer& answer) {
            if (self && !answer.restock) self->waiting_.Answer(answer);
        });
    connect(&timer_, &QTimer::timeout, this, [this] { serve(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { serve(); });
    // A request that came before the watch is served on the first turn of the events.
    QMetaObject::invokeMethod(
        this, [this] { serve(); }, Qt::QueuedConnection);
    pace();
}

WindowCommands::~WindowCommands() {
    // A command still waiting hears that its action may not have been done, rather than
    // waiting out its time.
    waiting_.FailAll({kCommandFailed, "窗口已关闭，操作可能未完成；请用 qelt pending 查看\n"});
    for (auto& [request, reply] : heldAdds_)
        reply({kCommandFailed, "窗口已关闭，卡密未添加\n"});
}

void WindowCommands::serve() {
    // From the close on, the lists are the shut-down's: a command then waits and is told no
    // one took it.
    if (window_.IsClosing()) return;
    const StockPage* stock = window_.findChild<StockPage*>();
    const bool adding = stock && stock->Adding();
    while (!adding && !heldAdds_.empty()) {
        auto [request, reply] = std::move(heldAdds_.front());
        heldAdds_.pop_front();
        run(request, std::move(reply));
    }
    inbox_.ServeLater([this, adding](const CommandRequest& request, CommandInbox::Reply reply) {
        if (ReadsKeys(request.words, nullptr) && (adding || !heldAdds_.empty())) {
            heldAdds_.emplace_back(request, std::move(reply));
            return;
        }
        run(request, std::move(reply));
    });
    pace();
}

void WindowCommands::pace() {
    const QString inbox = platform::gbkToQString(InboxFolder(dataFolder_));
    watched_ = watcher_.directories().contains(inbox) || watcher_.addPath(inbox);
    // An add held for the page's own goes as soon as that one ends, which no watch tells; an
    // inbox without a watch is looked at a few times a second.
    const int interval = watched_ && heldAdds_.empty() ? 0 : 200;
    if (interval == 0) {
        timer_.stop();
    } else if (!timer_.isActive() || timer_.interval() != interval) {
        timer_.start(interval);
    }
}

void WindowCommands::run(const CommandRequest& request, CommandInbox::Reply reply) {
    std::string summary = "监控：";
    summary += monitoring_() ? "运行中" : "未运行";
    summary += "（窗口，进程 ";
    summary += std::to_string(platform::processNumber());
    summary += "）\n";
    summary += HealthLines(window_.Health().Now());
    UnservedActions& unserved = window_.Unserved();
    // No restock from here: the stock page asks them for its adds, and takes their answers
    // in the order asked.
    CommandSite site{window_.Store(),
                     dataFolder_,
                     MonitoringStatus{std::move(summary)},
                     window_.Start().unreadableFiles,
                     {}};
    StockPage* stock = window_.findChild<StockPage*>();
    if (ReadsKeys(request.words, nullptr) && stock) {
        CommandAnswer refused;
        std::optional<StockAddOrder> order = StockAddOf(request, site, refused);
        if (!order) {
            reply(refused);
            return;
        }
        // As the stock page's import: the keys checked and read off the window's thread.
        stock->AddFromCommand(std::move(*order), std::move(reply));
        return;
    }
    if (!IsPendingAction(request)) {
        reply(RunFolderCommand(request, site));
        return;
    }
    CommandAnswer refused;
    const std::optional<UnservedRequest> asked = PendingAction(request, site, refused);
    if (!asked) {
        reply(refused);
        return;
    }
    // Served as the list's buttons are: by the monitoring worker, or by one of its own while
    // monitoring is stopped.
    waiting_.Add(*asked, std::move(reply));
    unserved.Ask(*asked);
}

}  // namespace qelt
