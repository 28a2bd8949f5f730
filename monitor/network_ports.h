#pragma once
// The worker's page and mail over the real network: the record page with the browser's
// sign-in (the shared cookie store), and delivery mails over the program's one SMTP session.

#include "monitor/monitor_host.h"

namespace qelt {

class SmtpSession;

class RecordPageSource final : public PageSource {
  public:
    explicit RecordPageSource(Text address) : address_(std::move(address)) {}
    FetchedPage Fetch(const StopRequest& stop) override;

  private:
    Text address_;
};

class SessionMail final : public MailSender {
  public:
    explicit SessionMail(SmtpSession& session) : session_(session) {}
    // To exactly one recipient address, never a list.
    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text& sender) override;
    MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                            const Text& recipient, const Text& sender) override;

  private:
    SmtpSession& session_;
};

}  // namespace qelt
