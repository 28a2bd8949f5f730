#pragma once
// The shop on its data folder as both front ends open it, in one order: the folder's lock
// before anything of the folder is read or written, the settings before any other thread runs
// (the mail password leaves the environment there), the sign-in as the window keeps it, and
// each worker's context made the same way. The window and the service add only their faces.

#include <functional>
#include <memory>
#include <string>

#include "monitor/worker_context.h"
#include "platform/base/data_folder_lock.h"
#include "settings/settings.h"
#include "web/cookie_jar.h"

namespace qelt {

class ShopSession {
  public:
    // Takes the folder's lock, then reads the settings (even when the lock was refused: a
    // front end tells the refusal in its own way, and needs no more of the folder).
    explicit ShopSession(Text dataFolder);
    ShopSession(const ShopSession&) = delete;
    ShopSession& operator=(const ShopSession&) = delete;

    const Text& Folder() const { return folder_; }
    const platform::DataFolderLock& Lock() const { return *lock_; }
    const Settings& GetSettings() const { return settings_; }
    Settings& GetSettings() { return settings_; }

    // The cookie jar with the sign-in the window keeps (session cookies too, for the hosts of
    // a kept sign-in); a failed later write is told through tellNotWritten.
    OpenedCookieJar OpenSignIn(const std::function<void(const std::string&)>& tellNotWritten);

    // The worker's parts that only the front end has.
    struct WorkerFace {
        MonitorHost& host;
        PageSource& page;
        MailSender& mail;
        const MailTemplateHolder* templates = nullptr;
        ShopHealth* health = nullptr;
        UnservedDesk* desk = nullptr;
        // The window follows its history option; the service delivers, unless the seller
        // chose the window's rule (DeliverMissedPayments=0).
        bool unattended = false;
        // The wait between two scans, as PacedWait's amount and unit.
        int pollAmount = 10;
        int pollUnit = 1;
        std::function<std::int64_t()> clock{};
    };
    WorkerContext MakeWorkerContext(const WorkerFace& face, StopRequest& stop,
                                    std::function<void()> waitForPrevious) const;

  private:
    Text folder_;
    std::unique_ptr<platform::DataFolderLock> lock_;
    Settings settings_;
};

}  // namespace qelt
