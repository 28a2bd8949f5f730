#pragma once
// A second mail account behind the first. A mail the account in use certainly did not send
// goes through the other one: nothing reached the server whole (the connection or the login
// refused, a command refused or the connection lost before the end of data went out), or the
// server answered the end of data with 4xx or 5xx (MailOutcome::Refused). A mail whose outcome
// is unknown (the end of data went out and no clear answer came: it may be in the buyer's
// mailbox) is never sent again, through either account: it ends as the first account left it,
// and the ledger and 待处理 take it as they take any such mail.
//
// Which account is in use: the first, until a mail the first did not send went out through the
// second; from then on the second, first for every mail, until kFirstAccountRetryAfter has
// passed since the switch (or since the first last failed a try): then one mail tries the
// first again, and if it goes out the first is in use again; if the first refuses it, that mail
// goes through the second and the wait starts over. A restart begins with the first. A mail
// the second does not send goes through the first, whatever the time (it was not sent either).
//
// Thread-safe: FailoverMail keeps no state of its own, and MailAccountChoice's is under its
// lock, held only to read or change it, never while a mail is under way, so several workers or
// SMTP sessions may send through the same objects at once. The two senders behind a
// FailoverMail must be safe for that themselves (SessionMail is: its session's lock).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "mail/mail_sender.h"
#include "text/text.h"

namespace qelt {

enum class MailAccountRole { First, Backup };

// The account the next mail goes through.
struct MailAccountInUse {
    MailAccountRole role = MailAccountRole::First;
    // Its mail address; empty until a mail has named it.
    Text address;
    // While the second is in use: why the first did not send the mail that switched (GBK).
    Text reason;

    bool operator==(const MailAccountInUse&) const = default;
};

// For the seller (GBK): "主邮箱 a@qq.com", or "备用邮箱 b@163.com（主邮箱未能发出：…）".
Text MailAccountInUseText(const MailAccountInUse& inUse);

// How long the second carries the mails before the first is tried again. An hour: a provider
// that throttles or blocks an account does so for minutes to hours, and each try of a blocked
// account is one more refused login on its record.
inline constexpr std::chrono::minutes kFirstAccountRetryAfter{60};

class MailAccountChoice {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Listener = std::function<void(const MailAccountInUse&)>;
    // The two accounts' addresses, for Now() before a mail has named them. clock: the steady
    // clock by default (tests turn their own).
    MailAccountChoice(Text firstAddress, Text backupAddress,
                      std::chrono::steady_clock::duration retryFirstAfter = kFirstAccountRetryAfter,
                      Clock clock = {});
    MailAccountChoice(const MailAccountChoice&) = delete;
    MailAccountChoice& operator=(const MailAccountChoice&) = delete;

    MailAccountInUse Now() const;
    // Called after each change of the account in use, on the thread of the mail that changed
    // it, in the order of the changes (a later change waits until the earlier one is told).
    // Set before the first mail.
    void OnChange(Listener listener);

    // FailoverMail's side. A turn: the account a mail tries first, and whether that is the
    // try of the first account after the wait.
    struct Turn {
        MailAccountRole role = MailAccountRole::First;
        bool retry = false;
    };
    Turn Take();
    // The mail of `turn` ended: first the outcome through turn.role, then, when that was
    // Refused and the other account was tried, the outcome there. The addresses of this mail.
    void Ended(const Turn& turn, const MailResult& tried, const MailResult* other,
               const Text& firstAddress, const Text& backupAddress);

  private:
    std::chrono::steady_clock::time_point now() const;
    void tell();

    const std::chrono::steady_clock::duration retryFirstAfter_;
    const Clock clock_;
    mutable std::mutex lock_;
    MailAccountInUse inUse_;
    Text firstAddress_;
    Text backupAddress_;
    // When the second took over, or when the first last failed its try.
    std::chrono::steady_clock::time_point since_{};
    bool retryUnderWay_ = false;
    // Held while the listener is told, so changes are told one at a time and in order.
    std::mutex tellLock_;
    Listener listener_;
};

class FailoverMail final : public MailSender {
  public:
    // backupAddress: the second account's mail address, the sender of the mails it carries (a
    // provider refuses a sender that is not the account logged in). backup may be null: every
    // mail goes through the first, as without this wrapper.
    FailoverMail(std::shared_ptr<MailSender> first, std::shared_ptr<MailSender> backup,
                 Text backupAddress, std::shared_ptr<MailAccountChoice> choice);

    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text& sender) override;
    MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                            const Text& recipient, const Text& sender) override;

  private:
    MailResult via(MailAccountRole role, const Text& subject, const Text& body, const Text& html,
                   const Text& recipient, const Text& sender);

    const std::shared_ptr<MailSender> first_;
    const std::shared_ptr<MailSender> backup_;
    const Text backupAddress_;
    const std::shared_ptr<MailAccountChoice> choice_;
};

}  // namespace qelt
