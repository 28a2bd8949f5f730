#include "shell/mail_login_check.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <memory>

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

// The task waits for the check's thread.
MailLoginCheck::~MailLoginCheck() = default;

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
    // Shared, not copied, as the task's work is copyable; wiped once the login has used it.
    auto password = std::make_shared<SecretText>(typed);
    platform::wipeString(typed);
    const bool started = task_.Start(
        [this, provider, account, settings,
         password = std::move(password)](const std::atomic<bool>&) mutable -> BackgroundTask::Done {
            Text given(password->view());
            password.reset();
            MailLoginFailure failure;
            const bool loggedIn =
                ConnectMailAccount(session_, provider, account, given, settings, &failure);
            platform::wipeString(given);
            return [this, loggedIn, failure] { finish(loggedIn, failure); };
        },
        this);
    if (!started) {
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
