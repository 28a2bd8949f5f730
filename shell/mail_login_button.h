#pragma once
// The test button of the mail settings: logs in to the shipping mailbox, off the window's
// thread, and says whether that worked, and why not. The session stays open after a success.

#include <QObject>

#include "mail/mail_settings.h"
#include "shell/mail_login_check.h"

namespace qelt {

class MainWindow;

class MailLoginButton final : public QObject {
  public:
    // The window and the session outlive the button's handler.
    MailLoginButton(MainWindow& window, SmtpSession& session);

  private:
    MailLoginCheck check_;
};

}  // namespace qelt
