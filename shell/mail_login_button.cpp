#include "shell/mail_login_button.h"

#include <QPushButton>
#include <QToolButton>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "shell/first_run_checklist.h"
#include "shell/mail_account_group.h"
#include "shell/main_window.h"
#include "shell/monitor_page.h"

namespace qelt {

MailLoginButton::MailLoginButton(MainWindow& window, SmtpSession& session,
                                 SmtpSession& backupSession)
    : check_(window, session, *window.MailTestButton()),
      backupCheck_(window, backupSession, *window.MailServerGroup()->BackupTestButton(), [&window] {
          const MailAccountGroup& group = *window.MailServerGroup();
          return MailLoginAccount{group.BackupProvider(), group.BackupAccount(),
                                  group.BackupPassword(), group.BackupServer()};
      }) {
    connect(window.MailServerGroup()->BackupTestButton(), &QPushButton::clicked, this, [this] {
        backupCheck_.Start([](bool loggedIn, const MailLoginFailure& failure) {
            if (loggedIn) {
                platform::messageBox(GBK("备用邮箱登陆成功"), platform::kMessageInformation);
            } else {
                platform::messageBox(WithMailFailureReason(GBK("备用邮箱登陆失败"), failure),
                                     platform::kMessageError);
            }
        });
    });
    connect(window.MailTestButton(), &QToolButton::clicked, this, [this, &window] {
        check_.Start([&window](bool loggedIn, const MailLoginFailure& failure) {
            window.MonitorView()->Checklist()->SetMailTested(loggedIn);
            if (loggedIn) {
                platform::messageBox(GBK("登陆成功"), platform::kMessageInformation);
            } else {
                platform::messageBox(WithMailFailureReason(GBK("登陆失败"), failure),
                                     platform::kMessageError);
            }
        });
    });
}

}  // namespace qelt
