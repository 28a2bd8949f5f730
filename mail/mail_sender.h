#pragma once
// One delivery mail to one recipient: what the payment worker and the alert mails send
// through, whatever carries the mail (one SMTP session, a fallback account behind it, a test's
// recorder).

#include "mail/mail_result.h"
#include "text/text.h"

namespace qelt {

class MailSender {
  public:
    virtual ~MailSender() = default;
    virtual MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                            const Text& sender) = 0;
    // With an HTML body beside the plain one (none when empty). A sender that cannot send
    // HTML sends the plain body alone, which every mail holds.
    virtual MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                                    const Text& recipient, const Text& sender) {
        (void)html;
        return Send(subject, body, recipient, sender);
    }
};

}  // namespace qelt
