#pragma once
// The monitoring switch of the window: the start button checks the mail login (off the
// window's thread) and then starts the payment worker, the monitoring button stops it, and
// closing the window stops it and lets a delivery under way finish before the lists are
// written. The seller's 待处理 requests are served by the running worker, or, while monitoring
// is stopped, by a worker of their own started through the same control, so that no two
// threads ever deliver at once. The workers and their contexts are the shop session's; the
// switch adds the window's face: its host, record page and mail boxes.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "mail/mail_settings.h"
#include "monitor/monitor_control.h"
#include "shell/mail_login_check.h"
#include "text/text.h"

namespace qelt {

class MainWindow;
class MailAccountChoice;
class MailSender;
class MonitorHost;
struct WorkerContext;
class PageSource;
class ShopSession;

// The window's own of the worker's parts; the rest (the buyers' mail suffix, the templates,
// the health, the desk) are the session's.
struct MonitorSettings {
    Text recordPageAddress;
    // The wait between two scans, as PacedWait's amount and unit: 10 seconds.
    int pollAmount = 10;
    int pollUnit = 1;
    // Now, in seconds since 1970, for the times of the automatic retries; empty: the system's
    // clock (a test moves it on instead of waiting minutes).
    std::function<std::int64_t()> clock;
    // Which account the mails go through, shared by every worker: a worker's mail goes
    // through the session's second account when its boxes name one. None: the first alone.
    std::shared_ptr<MailAccountChoice> mailChoice;
};

class MonitorSwitch final : public QObject {
  public:
    // The window and the shop's session (opened up to its desk) outlive the switch; the
    // session's monitor control is opened here.
    MonitorSwitch(MainWindow& window, ShopSession& shop, MonitorSettings settings);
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
    void startDigest();
    void afterLoginCheck(bool loggedIn, const MailLoginFailure& failure);
    // Serves the 待处理 requests queued, unless the monitoring worker does.
    void serveUnserved();
    // Starts a worker that runs body over the window's lists, record page and desk, mailing
    // with the mail boxes' texts as they are now.
    void startWorker(void (*body)(WorkerContext&));
    // A worker's mail, with the mail boxes' texts as they are now.
    std::shared_ptr<MailSender> workerMail();

    MainWindow& window_;
    ShopSession& shop_;
    MonitorSettings settings_;
    std::unique_ptr<MonitorHost> host_;
    std::unique_ptr<PageSource> page_;
    MailLoginCheck check_;
    bool abandonStart_ = false;
    // The current worker is the monitoring one (not one serving 待处理 requests alone).
    bool monitoring_ = false;
    // The health names the mail account in use from the first worker with a second one on.
    bool accountsReported_ = false;
    // The session's: every worker has ended once this switch goes (its end waits for them).
    MonitorControl& control_;
};

}  // namespace qelt
