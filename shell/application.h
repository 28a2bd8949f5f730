#pragma once
// The program put together: the shared cookie store and the HTTP client's trust, the one mail
// session, the window and its monitoring switch.

#include <memory>

#include "mail/smtp_session.h"
#include "platform/qt/keyring.h"
#include "settings/settings.h"
#include "shell/browser_factory.h"
#include "text/text.h"

namespace qelt {

class KeptSettings;
class MailAccountChoice;
class MailLoginButton;
class MailWaitReport;
class MainWindow;
class MonitorSwitch;
class SettingsSaver;
class WindowCommands;
struct MonitorSettings;

// The monitor's settings as the settings file and the environment give them.
MonitorSettings MonitorSettingsFrom(const Settings& settings);

class Application {
  public:
    // browsers: null for Qt WebEngine; keyring: null for the desktop's (libsecret).
    Application(const Settings& settings, Text dataFolder,
                std::unique_ptr<BrowserFactory> browsers = nullptr,
                std::unique_ptr<platform::Keyring> keyring = nullptr);
    // Stops the monitor (a delivery under way finishes) before the window goes.
    ~Application();

    MainWindow& Window() { return *window_; }
    MonitorSwitch& Monitor() { return *monitor_; }
    SmtpSession& MailSession() { return session_; }
    SettingsSaver& Saver() { return *saver_; }
    KeptSettings& Kept() { return *kept_; }

  private:
    void mailServerChanged();

    SmtpSession session_;
    // The second mail account's (mail/mail_failover.h), and which of the two the mails go
    // through.
    SmtpSession backupSession_;
    std::shared_ptr<MailAccountChoice> mailChoice_;
    std::unique_ptr<platform::Keyring> keyring_;
    std::unique_ptr<MainWindow> window_;
    // The window's: its mail templates are written through the same queue.
    SettingsSaver* saver_ = nullptr;
    std::unique_ptr<MonitorSwitch> monitor_;
    std::unique_ptr<MailLoginButton> mailButton_;
    std::unique_ptr<WindowCommands> commands_;
    KeptSettings* kept_ = nullptr;  // the window's child
    // Last, so that it goes first: the session outlives the window's health.
    std::unique_ptr<MailWaitReport> mailWait_;
    std::unique_ptr<MailWaitReport> backupWait_;
};

}  // namespace qelt
