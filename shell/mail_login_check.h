#pragma once
// The mail login check of the test button and of the start of monitoring, off the window's
// thread (a BackgroundTask of its own: a check does not wait behind a write). The exchange waits
// for the server's replies: one that accepts the connection and then says nothing holds it until
// the reply timeout, and the window goes on meanwhile. The session is the one the monitor worker
// mails through; its lock makes a check and a delivery take turns.
//
// While a check runs, the button that started it is disabled, so a second click cannot start
// it twice. While the window closes no check starts, the close waits for one under way, and
// its outcome is not told.

#include <QObject>
#include <functional>

#include "mail/mail_settings.h"
#include "shell/background_task.h"

class QAbstractButton;

namespace qelt {

class MainWindow;

// The account a check logs in with: the boxes' texts as they are when it starts.
struct MailLoginAccount {
    Text provider;
    Text account;
    Text password;
    MailServerSettings server;
};

class MailLoginCheck final : public QObject {
  public:
    // The window, its button and the session outlive the check. account: what to log in with;
    // none: the first account's boxes, whose outcome is the shop's mail state too.
    MailLoginCheck(MainWindow& window, SmtpSession& session, QAbstractButton& button,
                   std::function<MailLoginAccount()> account = {});
    // Waits for a check under way, without serving events; its outcome is not told.
    ~MailLoginCheck() override;
    MailLoginCheck(const MailLoginCheck&) = delete;
    MailLoginCheck& operator=(const MailLoginCheck&) = delete;

    // Starts a check with the mail boxes' texts and server settings as they are now (a server
    // change still being typed is told first), unless one runs or the window closes; false
    // then. `done` gets its outcome on the window's thread, the button enabled again: whether
    // the login worked, and why not.
    using Done = std::function<void(bool loggedIn, const MailLoginFailure& failure)>;
    bool Start(Done done);
    bool Running() const { return running_; }
    // Serves the window's events until no check runs (the outcome of one under way is told
    // meanwhile).
    void Wait();

  private:
    void finish(bool loggedIn, const MailLoginFailure& failure);

    MainWindow& window_;
    SmtpSession& session_;
    QAbstractButton& button_;
    std::function<MailLoginAccount()> account_;
    bool running_ = false;
    Done done_;
    BackgroundTask task_;
};

}  // namespace qelt
