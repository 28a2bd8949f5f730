#pragma once
// The worker's page and mail over the real network: the record page with the browser's
// sign-in (the shared cookie store), and delivery mails over the program's one SMTP session.

#include "delivery/monitor_host.h"
#include "mail/mail_settings.h"
#include "mail/secret_text.h"

namespace qelt {

class ShopHealth;
class SmtpSession;
struct SmtpWait;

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

// A worker's mail. The session may never have logged in in this run (the server was down when
// monitoring started, or monitoring never started and the seller asked for a 待处理 row):
// then each mail logs in first, with the account given here (as the seller had typed it when
// the worker started), until one login works; from then on the session reopens by itself. A
// worker that mails nothing (标记已处理) makes no connection. One worker's thread uses it.
class LoggingInMail final : public MailSender {
  public:
    LoggingInMail(SmtpSession& session, Text provider, Text account, SecretText password,
                  MailServerSettings server);
    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text& sender) override;
    MailResult SendWithHtml(const Text& subject, const Text& body, const Text& html,
                            const Text& recipient, const Text& sender) override;

  private:
    void logIn();

    SmtpSession& session_;
    SessionMail mail_;
    Text provider_;
    Text account_;
    SecretText password_;
    MailServerSettings server_;
    bool loggedIn_ = false;
};

// The shop's health hears of the session's long waits for a reply, from the making of this
// to its end (with the waits of the sessions connected like it, SmtpConnectLike): the lines of
// every front end then say what holds a buyer's mail (and a close) and until when. Both
// outlive this object.
class MailWaitReport {
  public:
    MailWaitReport(SmtpSession& session, ShopHealth& health);
    ~MailWaitReport();
    MailWaitReport(const MailWaitReport&) = delete;
    MailWaitReport& operator=(const MailWaitReport&) = delete;

  private:
    SmtpSession& session_;
};

// What a wait is for, as HealthReport::waitingFor says it (GBK).
Text MailWaitText(const SmtpWait& wait);

}  // namespace qelt
