#include "shell/mail_login_button.h"

#include <QToolButton>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "shell/main_window.h"

namespace qelt {

MailLoginButton::MailLoginButton(MainWindow& window, SmtpSession& session,
                                 MailServerSettings settings)
    : check_(window, session, std::move(settings), *window.MailTestButton()) {
    connect(window.MailTestButton(), &QToolButton::clicked, this, [this] {
        check_.Start([](bool loggedIn) {
            if (loggedIn) {
                platform::messageBox(GBK("登陆成功"), platform::kMessageInformation);
            } else {
                platform::messageBox(GBK("登陆失败"), platform::kMessageError);
            }
        });
    });
}

}  // namespace qelt
