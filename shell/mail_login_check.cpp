#include "shell/mail_login_check.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <system_error>

#include "health/shop_health.h"
#include "mail/secret_text.h"
#include "platform/net/secure_wipe.h"
#include "shell/mail_account_group.h"
#include "shell/main_window.h"

namespace qelt {

MailLoginCheck::MailLoginCheck(MainWindow& window, SmtpSession& session, QAbstractButton& button)
    : window_(window), session_(session), button_(button) {
    window_.AddShutdownStep(this, [this] { Wait(); });
}

MailLoginCheck::~MailLoginCheck() {
    if (thread_.joinable()) thread_.join();
}

bool MailLoginCheck::Start(Done done) {
    if (running_ || window_.IsClosing()) return false;
    running_ = true;
    done_ = std::move(done);
    button_.setEnabled(false);
    window_.MailServerGroup()->TellIfChanged();
    const MailServerSettings settings = window_.MailServer();
    const Text provider = window_.MailProvider();
    const Text account = window_.MailAccount();
    Text typed = window_.MailPassword();
    SecretText password(typed);
    platform::wipeString(typed);
    try {
        thread_ = std::thread([this, provider, account, settings, password = std::move(password)] {
            Text given(password.view());
            MailLoginFailure failure;
            const bool loggedIn =
                ConnectMailAccount(session_, provider, account, given, settings, &failure);
            platform::wipeString(given);
            // The thread's last step: the window joins it when the outcome arrives.
            QMetaObject::invokeMethod(
                this, [this, loggedIn, failure] { finish(loggedIn, failure); },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread: told as a login that failed, as late as a check would tell it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                finish(false, {MailFailure::Other, {}});
            },
            Qt::QueuedConnection);
    }
    return true;
}

void MailLoginCheck::finish(bool loggedIn, const MailLoginFailure& failure) {
    if (thread_.joinable()) thread_.join();
    running_ = false;
    button_.setEnabled(true);
    Done done = std::move(done_);
    done_ = nullptr;
    // A login is the same mailbox a delivery uses: its outcome is the shop's mail state too,
    // so a wrong password shows as 邮箱异常 from the start check on, not at the first sale.
    if (loggedIn) {
        window_.Health().MailWorked();
    } else {
        window_.Health().MailFailed(MailFailureReason(failure));
    }
    if (!window_.IsClosing() && done) done(loggedIn, failure);
}

void MailLoginCheck::Wait() {
    // The outcome is posted as the check ends, so this wait wakes for it.
    QEventLoop events;
    while (running_)
        events.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qelt
