#pragma once
// The test buttons of the mail settings: log in to the shipping mailbox (or the second
// account), off the window's thread, and say whether that worked, and why not. The session
// stays open after a success.

#include <QObject>

#include "mail/mail_settings.h"
#include "shell/mail_login_check.h"

namespace qelt {

class MainWindow;

class MailLoginButton final : public QObject {
  public:
    // The window and the sessions outlive the buttons' handlers. backupSession: the second
    // account's.
    MailLoginButton(MainWindow& window, SmtpSession& session, SmtpSession& backupSession);

  private:
    MailLoginCheck check_;
    MailLoginCheck backupCheck_;
};

}  // namespace qelt
