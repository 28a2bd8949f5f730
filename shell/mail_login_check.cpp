#include "shell/mail_login_check.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <system_error>

#include "mail/secret_text.h"
#include "platform/net/secure_wipe.h"
#include "shell/main_window.h"

namespace qelt {

MailLoginCheck::MailLoginCheck(MainWindow& window, SmtpSession& session,
                               MailServerSettings settings, QAbstractButton& button)
    : window_(window), session_(session), settings_(std::move(settings)), button_(button) {
    window_.AddShutdownStep(this, [this] { Wait(); });
}

MailLoginCheck::~MailLoginCheck() {
    if (thread_.joinable()) thread_.join();
}

bool MailLoginCheck::Start(std::function<void(bool loggedIn)> done) {
    if (running_ || window_.IsClosing()) return false;
    running_ = true;
    done_ = std::move(done);
    button_.setEnabled(false);
    const Text provider = window_.MailProvider();
    const Text account = window_.MailAccount();
    Text typed = window_.MailPassword();
    SecretText password(typed);
    platform::wipeString(typed);
    try {
        thread_ = std::thread([this, provider, account, password = std::move(password)] {
            Text given(password.view());
            const bool loggedIn = ConnectMailAccount(session_, provider, account, given, settings_);
            platform::wipeString(given);
            // The thread's last step: the window joins it when the outcome arrives.
            QMetaObject::invokeMethod(
                this, [this, loggedIn] { finish(loggedIn); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread: told as a login that failed, as late as a check would tell it.
        QMetaObject::invokeMethod(
            this, [this] { finish(false); }, Qt::QueuedConnection);
    }
    return true;
}

void MailLoginCheck::finish(bool loggedIn) {
    if (thread_.joinable()) thread_.join();
    running_ = false;
    button_.setEnabled(true);
    std::function<void(bool)> done = std::move(done_);
    done_ = nullptr;
    if (!window_.IsClosing() && done) done(loggedIn);
}

void MailLoginCheck::Wait() {
    // The outcome is posted as the check ends, so this wait wakes for it.
    QEventLoop events;
    while (running_)
        events.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qelt
