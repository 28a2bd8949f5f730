#include "shell/mail_login_button.h"

#include <QToolButton>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "shell/first_run_checklist.h"
#include "shell/main_window.h"
#include "shell/monitor_page.h"

namespace qelt {

MailLoginButton::MailLoginButton(MainWindow& window, SmtpSession& session)
    : check_(window, session, *window.MailTestButton()) {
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
