#pragma once
// The program put together: the shop's session (session/shop_session.h) opened part by part as
// the service opens it, with the window's faces on it: the HTTP client's trust, the window
// over the lists, health and desk, the alert mails, the monitoring switch and the commands.

#include <memory>

#include "platform/qt/keyring.h"
#include "settings/settings.h"
#include "shell/browser_factory.h"
#include "text/text.h"

namespace qelt {

class KeptSettings;
class MailAccountChoice;
class MailLoginButton;
class MainWindow;
class ShopSession;
class SmtpSession;
class MonitorSwitch;
class SettingsSaver;
class WindowCommands;
struct MonitorSettings;

// The monitor's settings as the settings file and the environment give them.
MonitorSettings MonitorSettingsFrom(const Settings& settings);

class Application {
  public:
    // Over the program's session, whose lock and settings its start took. browsers: null for
    // Qt WebEngine; keyring: null for the desktop's (libsecret).
    explicit Application(ShopSession& shop, std::unique_ptr<BrowserFactory> browsers = nullptr,
                         std::unique_ptr<platform::Keyring> keyring = nullptr);
    // Over a session of its own with the settings given, on a folder whose lock, if any, the
    // caller holds (a test's program).
    Application(const Settings& settings, Text dataFolder,
                std::unique_ptr<BrowserFactory> browsers = nullptr,
                std::unique_ptr<platform::Keyring> keyring = nullptr);
    // Stops the monitor (a delivery under way finishes) before the window goes.
    ~Application();

    ShopSession& Shop() { return shop_; }
    MainWindow& Window() { return *window_; }
    MonitorSwitch& Monitor() { return *monitor_; }
    SmtpSession& MailSession();
    SettingsSaver& Saver() { return *saver_; }
    KeptSettings& Kept() { return *kept_; }

  private:
    Application(std::unique_ptr<ShopSession> owned, ShopSession* shop,
                std::unique_ptr<BrowserFactory> browsers,
                std::unique_ptr<platform::Keyring> keyring);
    void mailServerChanged();

    // First: a session of the program's own outlives every other part of it.
    std::unique_ptr<ShopSession> ownedShop_;
    ShopSession& shop_;
    // Which of the two mail accounts the mails go through (mail/mail_failover.h), shared by
    // every worker.
    std::shared_ptr<MailAccountChoice> mailChoice_;
    std::unique_ptr<platform::Keyring> keyring_;
    std::unique_ptr<MainWindow> window_;
    // The window's: its mail templates are written through the same queue.
    SettingsSaver* saver_ = nullptr;
    std::unique_ptr<MonitorSwitch> monitor_;
    std::unique_ptr<MailLoginButton> mailButton_;
    std::unique_ptr<WindowCommands> commands_;
    KeptSettings* kept_ = nullptr;  // the window's child
};

}  // namespace qelt
