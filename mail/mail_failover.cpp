#include "mail/mail_failover.h"

#include <optional>

#include "platform/base/codepage.h"

namespace qelt {

namespace {

MailAccountRole otherRole(MailAccountRole role) {
    return role == MailAccountRole::First ? MailAccountRole::Backup : MailAccountRole::First;
}

Text roleName(MailAccountRole role) {
    return role == MailAccountRole::First ? GBK("主邮箱") : GBK("备用邮箱");
}

}  // namespace

Text MailAccountInUseText(const MailAccountInUse& inUse) {
    Text text = roleName(inUse.role);
    if (!inUse.address.empty()) text += " " + inUse.address;
    if (inUse.role == MailAccountRole::Backup && !inUse.reason.empty())
        text += GBK("（主邮箱未能发出：") + inUse.reason + GBK("）");
    return text;
}

MailAccountChoice::MailAccountChoice(Text firstAddress, Text backupAddress,
                                     std::chrono::steady_clock::duration retryFirstAfter,
                                     Clock clock)
    : retryFirstAfter_(retryFirstAfter),
      clock_(std::move(clock)),
      firstAddress_(std::move(firstAddress)),
      backupAddress_(std::move(backupAddress)) {
    inUse_.address = firstAddress_;
}

std::chrono::steady_clock::time_point MailAccountChoice::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

MailAccountInUse MailAccountChoice::Now() const {
    std::lock_guard lock(lock_);
    return inUse_;
}

void MailAccountChoice::OnChange(Listener listener) {
    std::lock_guard lock(tellLock_);
    listener_ = std::move(listener);
}

MailAccountChoice::Turn MailAccountChoice::Take() {
    std::lock_guard lock(lock_);
    // One mail at a time tries the first again; the others meanwhile go on through the second.
    if (inUse_.role == MailAccountRole::Backup && !retryUnderWay_ &&
        now() - since_ >= retryFirstAfter_) {
        retryUnderWay_ = true;
        return {MailAccountRole::First, true};
    }
    return {inUse_.role, false};
}

void MailAccountChoice::Ended(const Turn& turn, const MailResult& tried, const MailResult* other,
                              const Text& firstAddress, const Text& backupAddress) {
    bool changed = false;
    {
        std::lock_guard lock(lock_);
        const MailAccountInUse before = inUse_;
        if (!firstAddress.empty()) firstAddress_ = firstAddress;
        if (!backupAddress.empty()) backupAddress_ = backupAddress;
        if (turn.retry) retryUnderWay_ = false;
        std::optional<MailAccountRole> carried;
        if (tried.outcome == MailOutcome::Sent) {
            carried = turn.role;
        } else if (other && other->outcome == MailOutcome::Sent) {
            carried = otherRole(turn.role);
        }
        if (carried == MailAccountRole::First) {
            inUse_.role = MailAccountRole::First;
            inUse_.reason.clear();
        } else if (carried == MailAccountRole::Backup && inUse_.role == MailAccountRole::First) {
            // The second sent what the first could not: the first is the trouble, not the mail.
            inUse_.role = MailAccountRole::Backup;
            inUse_.reason = tried.error;
            since_ = now();
        } else if (turn.retry) {
            // The first's try after the wait did not send: another wait before the next.
            since_ = now();
            if (tried.outcome == MailOutcome::Refused) inUse_.reason = tried.error;
        }
        inUse_.address = inUse_.role == MailAccountRole::First ? firstAddress_ : backupAddress_;
        changed = !(inUse_ == before);
    }
    if (changed) tell();
}

void MailAccountChoice::tell() {
    std::lock_guard told(tellLock_);
    // The state as it is now: a later change told first leaves nothing older to tell.
    const MailAccountInUse inUse = Now();
    if (listener_) listener_(inUse);
}

FailoverMail::FailoverMail(std::shared_ptr<MailSender> first, std::shared_ptr<MailSender> backup,
                           Text backupAddress, std::shared_ptr<MailAccountChoice> choice)
    : first_(std::move(first)),
      backup_(std::move(backup)),
      backupAddress_(std::move(backupAddress)),
      choice_(std::move(choice)) {}

MailResult FailoverMail::Send(const Text& subject, const Text& body, const Text& recipient,
                              const Text& sender) {
    return SendWithHtml(subject, body, {}, recipient, sender);
}

MailResult FailoverMail::via(MailAccountRole role, const Text& subject, const Text& body,
                             const Text& html, const Text& recipient, const Text& sender) {
    if (role == MailAccountRole::First)
        return first_->SendWithHtml(subject, body, html, recipient, sender);
    return backup_->SendWithHtml(subject, body, html, recipient, backupAddress_);
}

MailResult FailoverMail::SendWithHtml(const Text& subject, const Text& body, const Text& html,
                                      const Text& recipient, const Text& sender) {
    if (!backup_ || !choice_) return first_->SendWithHtml(subject, body, html, recipient, sender);
    const MailAccountChoice::Turn turn = choice_->Take();
    MailResult tried = via(turn.role, subject, body, html, recipient, sender);
    // Sent, or perhaps sent: never a second time, through either account.
    if (tried.outcome != MailOutcome::Refused) {
        choice_->Ended(turn, tried, nullptr, sender, backupAddress_);
        if (tried.outcome == MailOutcome::Unknown)
            tried.error = roleName(turn.role) + GBK("：") + tried.error;
        return tried;
    }
    // Certainly not sent: the other account carries it.
    const MailAccountRole other = otherRole(turn.role);
    MailResult result = via(other, subject, body, html, recipient, sender);
    choice_->Ended(turn, tried, &result, sender, backupAddress_);
    if (result.outcome != MailOutcome::Sent) {
        // Both reasons, in the order tried, for the 待处理 row and the state.
        result.error = roleName(turn.role) + GBK("：") + tried.error + GBK("；") + roleName(other) +
                       GBK("：") + result.error;
    }
    return result;
}

}  // namespace qelt
