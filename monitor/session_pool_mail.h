#pragma once
// The worker's delivery mails over a few SMTP sessions of the one account at once: a mail
// server that keeps one mail waiting (up to two minutes for its answer to the end of data)
// holds that session alone, and the next buyers' mails go out over the others.
//
// The program's own session comes first, with its sender as the front end makes it (logging
// in, logging the outcome); the others are opened beside it only while it is busy, logged in
// as it last logged in (SmtpConnectLike: a new login or server change there is followed at
// the next mail), and each carries one mail at a time. Their long waits show with the program
// session's (the one that ends last).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "delivery/monitor_host.h"

namespace qelt {

class SmtpSession;

// The sessions a worker mails over at once, the program's own included. The common mail
// providers take several connections of one account at once and refuse or slow down beyond
// a handful; three stays well within that, and still leaves a session free while two mails
// wait on a server that keeps them.
inline constexpr int kMailSessionsAtOnce = 3;

class SessionPoolMail final : public MailSender {
  public:
    // Makes the sender over a session opened beside the program's one.
    using SenderOn = std::function<std::shared_ptr<MailSender>(SmtpSession& session)>;
    // first: the sender over `session`. sessions: how many at once, at least one.
    SessionPoolMail(SmtpSession& session, std::shared_ptr<MailSender> first, SenderOn senderOn,
                    int sessions = kMailSessionsAtOnce);
    ~SessionPoolMail() override;
    SessionPoolMail(const SessionPoolMail&) = delete;
    SessionPoolMail& operator=(const SessionPoolMail&) = delete;

    // The mails it takes at once (WorkerContext::mailsAtOnce).
    int Sessions() const { return static_cast<int>(lanes_.size()); }
    // Safe from several threads at once: a call waits while every session carries a mail.
    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text& sender) override;
    MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                            const Text& recipient, const Text& sender) override;

  private:
    struct Lane {
        std::unique_ptr<SmtpSession> own;  // none for the program's session
        std::shared_ptr<MailSender> sender;
        bool busy = false;
    };
    // A free lane, waited for; firstOnly: the program's session's.
    Lane& take(bool firstOnly);
    void give(Lane& lane);

    SmtpSession& session_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Lane> lanes_;
};

}  // namespace qelt
