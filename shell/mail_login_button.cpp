#include "shell/mail_login_button.h"

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "shell/main_window.h"

namespace qelt {

void CheckMailLogin(MainWindow& window, SmtpSession& session,
                      const MailServerSettings& settings) {
    if (ConnectMailAccount(session, window.MailProvider(), window.MailAccount(),
                           window.MailPassword(), settings)) {
        platform::messageBox(GBK("登陆成功"), platform::kMessageInformation);
    } else {
        platform::messageBox(GBK("登陆失败"), platform::kMessageError);
    }
}

}  // namespace qelt
