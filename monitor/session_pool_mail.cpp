#include "monitor/session_pool_mail.h"

#include <algorithm>

#include "mail/smtp_session.h"

namespace qelt {

SessionPoolMail::SessionPoolMail(SmtpSession& session, std::shared_ptr<MailSender> first,
                                 SenderOn senderOn, int sessions)
    : session_(session) {
    lanes_.push_back({nullptr, std::move(first), false});
    for (int i = 1; i < std::max(1, sessions); ++i) {
        auto own = std::make_unique<SmtpSession>();
        std::shared_ptr<MailSender> sender = senderOn(*own);
        lanes_.push_back({std::move(own), std::move(sender), false});
    }
}

// The sessions beside the program's one end with QUIT, each as its own destructor does it.
SessionPoolMail::~SessionPoolMail() = default;

SessionPoolMail::Lane& SessionPoolMail::take(bool firstOnly) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The program's session first: the others only while it carries a mail, and only once
        // it has logged in (before, they would have no login to follow).
        if (!lanes_.front().busy) {
            lanes_.front().busy = true;
            return lanes_.front();
        }
        if (!firstOnly && SmtpHasLogin(session_)) {
            for (Lane& lane : lanes_) {
                if (lane.busy) continue;
                lane.busy = true;
                return lane;
            }
        }
        freed_.wait(lock);
    }
}

void SessionPoolMail::give(Lane& lane) {
    {
        std::lock_guard lock(mutex_);
        lane.busy = false;
    }
    freed_.notify_all();
}

MailResult SessionPoolMail::Send(const Text& subject, const Text& body, const Text& recipient,
                                 const Text& sender) {
    return SendWithHtml(subject, body, {}, recipient, sender);
}

MailResult SessionPoolMail::SendWithHtml(const Text& subject, const Text& body, const Text& html,
                                         const Text& recipient, const Text& sender) {
    Lane* lane = &take(false);
    // A session beside the program's one follows its latest login. One that cannot log in
    // (a provider that takes fewer connections at once, say) leaves the mail to the program's
    // session, as if there were no other.
    if (lane->own && !SmtpLoggedInLike(*lane->own, session_) &&
        !SmtpConnectLike(*lane->own, session_)) {
        give(*lane);
        lane = &take(true);
    }
    MailResult result = lane->sender->SendWithHtml(subject, body, html, recipient, sender);
    give(*lane);
    return result;
}

}  // namespace qelt
