#pragma once
// The monitoring switch of the window: the start button checks the mail login (off the
// window's thread) and then starts the payment worker, the monitoring button stops it, and
// closing the window stops it and lets a delivery under way finish before the lists are
// written. The seller's 待处理 requests are served by the running worker, or, while monitoring
// is stopped, by a worker of their own started through the same control, so that no two
// threads ever deliver at once.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "alerts/alert_mail.h"
#include "mail/mail_settings.h"
#include "monitor/monitor_control.h"
#include "shell/mail_login_check.h"
#include "text/text.h"

namespace qelt {

class MainWindow;
class MailSender;
class MailTemplateHolder;
class MonitorHost;
struct WorkerContext;
class PageSource;
class SessionPoolMail;
class SmtpSession;

struct MonitorSettings {
    Text recordPageAddress;
    Text buyerMailSuffix;
    // The wait between two scans, as PacedWait's amount and unit: 10 seconds.
    int pollAmount = 10;
    int pollUnit = 1;
    // The longest random lengthening of each wait, in milliseconds (PollJitterSeconds).
    int pollJitterMs = 0;
    // The delivery mail's templates; none: today's texts.
    std::shared_ptr<const MailTemplateHolder> mailTemplates;
    // The seller's own mails about the shop: its state, low stock, sales.
    AlertSettings alerts;
    // Now, in seconds since 1970, for the times of the automatic retries; empty: the system's
    // clock (a test moves it on instead of waiting minutes).
    std::function<std::int64_t()> clock;
};

class MonitorSwitch final : public QObject {
  public:
    // The window and the session outlive the switch.
    MonitorSwitch(MainWindow& window, SmtpSession& session, MonitorSettings settings);
    ~MonitorSwitch() override;

    void Start();
    void Stop();
    // Stops every worker and waits, serving the window's events meanwhile, until they have
    // ended: a worker finishing a delivery hands its list steps to the window thread. A start
    // waiting for its login check is dropped.
    void StopAndWait();
    // Whether monitoring runs: the seller's start went through and no stop came since.
    bool Monitoring() const { return monitoring_; }
    // For the workers started from now on.
    void SetClock(std::function<std::int64_t()> clock) { settings_.clock = std::move(clock); }

  private:
    void afterLoginCheck(bool loggedIn, const MailLoginFailure& failure);
    // Serves the 待处理 requests queued, unless the monitoring worker does.
    void serveUnserved();
    // Starts a worker that runs body over the window's lists, record page and desk, mailing
    // with the mail boxes' texts as they are now.
    void startWorker(void (*body)(WorkerContext&));
    // A worker's mail, with the mail boxes' texts as they are now.
    std::shared_ptr<SessionPoolMail> workerMail() const;

    MainWindow& window_;
    SmtpSession& session_;
    MonitorSettings settings_;
    std::unique_ptr<MonitorHost> host_;
    std::unique_ptr<PageSource> page_;
    std::unique_ptr<AlertMail> alerts_;
    MailLoginCheck check_;
    bool abandonStart_ = false;
    // The current worker is the monitoring one (not one serving 待处理 requests alone).
    bool monitoring_ = false;
    MonitorControl control_;
};

}  // namespace qelt
