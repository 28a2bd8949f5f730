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

MailLoginCheck::MailLoginCheck(MainWindow& window, SmtpSession& session, QAbstractButton& button,
                               std::function<MailLoginAccount()> account)
    : window_(window), session_(session), button_(button), account_(std::move(account)) {
    window_.AddShutdownStep(this, [this] { Wait(); });
}

// The task waits for the check's thread.
MailLoginCheck::~MailLoginCheck() = default;

bool MailLoginCheck::Start(Done done) {
    if (running_ || window_.IsClosing()) return false;
    running_ = true;
    done_ = std::move(done);
    button_.setEnabled(false);
    MailLoginAccount login;
    if (account_) {
        login = account_();
    } else {
        window_.MailServerGroup()->TellIfChanged();
        login = {window_.MailProvider(), window_.MailAccount(), window_.MailPassword(),
                 window_.MailServer()};
    }
    const MailServerSettings settings = login.server;
    const Text provider = login.provider;
    const Text account = login.account;
    Text& typed = login.password;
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
    // The second account's test is its own: the first's state stands.
    if (!account_ && loggedIn) window_.Health().MailWorked();
    if (!account_ && !loggedIn) window_.Health().MailFailed(MailFailureReason(failure));
    if (!window_.IsClosing() && done) done(loggedIn, failure);
}

void MailLoginCheck::Wait() {
    // The outcome is posted as the check ends, so this wait wakes for it.
    QEventLoop events;
    while (running_)
        events.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qelt
