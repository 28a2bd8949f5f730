#include "shell/monitor_switch.h"

#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include "alerts/daily_digest.h"
#include "delivery/delivery_health.h"
#include "mail/mail_failover.h"
#include "mail/secret_text.h"
#include "mail/smtp_session.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "monitor/session_pool_mail.h"
#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "platform/net/secure_wipe.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "session/shop_session.h"
#include "shell/mail_account_group.h"
#include "shell/main_window.h"
#include "shell/unserved_actions.h"
#include "shell/window_host.h"

namespace qelt {

MonitorSwitch::MonitorSwitch(MainWindow& window, ShopSession& shop, MonitorSettings settings)
    : window_(window),
      shop_(shop),
      settings_(std::move(settings)),
      host_(std::make_unique<WindowHost>(window)),
      page_(std::make_unique<RecordPageSource>(settings_.recordPageAddress)),
      check_(window, shop.Mail(), *window.StartButton()),
      control_(shop.OpenMonitor([this] {
          // On the worker's thread as it ends: wake the window's thread if it waits for it,
          // and serve what a worker stopped meanwhile put back on the desk (a restock cut
          // short), as a request would.
          QMetaObject::invokeMethod(
              this,
              [this] {
                  if (!monitoring_ && window_.Desk().HasWork()) serveUnserved();
              },
              Qt::QueuedConnection);
      })) {
    connect(window_.StartButton(), &QToolButton::clicked, this, &MonitorSwitch::Start);
    connect(window_.MonitoringButton(), &QToolButton::clicked, this, &MonitorSwitch::Stop);
    window_.AddShutdownStep(this, [this] { StopAndWait(); });
    window_.Unserved().SetServer([this] { serveUnserved(); });
    startDigest();
}

// The daily digest is looked at every 20 seconds on the window's thread, which owns the lists
// it reads, and at once: a start after the time sends the day's digest.
void MonitorSwitch::startDigest() {
    if (!DigestSettings::From(shop_.GetSettings()).on) return;
    const auto look = [this] { shop_.LookAtDigest(); };
    auto* timer = new QTimer(this);
    timer->setInterval(20000);
    connect(timer, &QTimer::timeout, this, look);
    timer->start();
    QTimer::singleShot(0, this, look);
}

MonitorSwitch::~MonitorSwitch() {
    window_.Unserved().SetServer({});
    StopAndWait();
}

void MonitorSwitch::Start() {
    window_.SignInBrowser()->hide();
    // The rest follows once the login check has ended, whatever its outcome: monitoring starts
    // only then, so that the first delivery finds the session logged in.
    check_.Start([this](bool loggedIn, const MailLoginFailure& failure) {
        afterLoginCheck(loggedIn, failure);
    });
}

void MonitorSwitch::afterLoginCheck(bool loggedIn, const MailLoginFailure& failure) {
    if (abandonStart_) return;
    if (!loggedIn) {
        platform::messageBox(
            WithMailFailureReason(GBK("|~提示:邮箱无法登陆，请正确设置发货邮箱~|"), failure),
            platform::kMessageError);
    }
    QToolButton* start = window_.StartButton();
    if (platform::qstringToGbk(start->text()) != GBK("开始监控")) {
        start->setText(platform::gbkToQString(GBK("开始监控")));
        control_.Stop();
        monitoring_ = false;
        return;
    }
    start->hide();
    window_.MonitoringButton()->show();
    start->setText(platform::gbkToQString(GBK("停止监控")));
    startWorker(MonitorWorker);
    monitoring_ = true;
    // Told once monitoring runs: the box waits for a click, the payments do not.
    if (window_.ProductList().RowCount() == 0) {
        platform::messageBox(GBK("商品列表中没有卡密：监控已开始，但付款会记入“待处理”"
                                 "（库存不足或无此商品）。在“商品管理”添加卡密后，"
                                 "会自动为这些付款发货。"),
                             platform::kMessageInformation);
    }
}

void MonitorSwitch::serveUnserved() {
    // The monitoring worker was woken by the request and serves it between two scans.
    if (monitoring_ || window_.IsClosing()) return;
    // A worker of its own each time, after the one before: one that is ending may already
    // have taken the queue it found.
    startWorker([](WorkerContext& context) {
        context.waitForPrevious();
        ServeUnserved(context);
    });
}

void MonitorSwitch::startWorker(void (*body)(WorkerContext&)) {
    control_.Start([this, body, mail = workerMail(), clock = settings_.clock](
                       StopRequest& stop, const std::function<void()>& waitForPrevious) {
        WorkerContext context =
            shop_.MakeWorkerContext({*host_, *page_, *mail, /*unattended=*/false,
                                     settings_.pollAmount, settings_.pollUnit, clock},
                                    stop, waitForPrevious);
        context.mailsAtOnce = kMailSessionsAtOnce;
        body(context);
    });
}

std::shared_ptr<MailSender> MonitorSwitch::workerMail() {
    Text typed = window_.MailPassword();
    // A server that keeps one mail waiting holds that session alone, on each account.
    const auto beside = [](SmtpSession& session) { return std::make_shared<SessionMail>(session); };
    std::shared_ptr<MailSender> mail = std::make_shared<SessionPoolMail>(
        shop_.Mail(),
        std::make_shared<LoggingInMail>(shop_.Mail(), window_.MailProvider(), window_.MailAccount(),
                                        SecretText(typed), window_.MailServer()),
        beside);
    platform::wipeString(typed);
    const MailAccountGroup& group = *window_.MailServerGroup();
    if (!settings_.mailChoice || group.BackupAccount().empty()) return mail;
    if (!accountsReported_) {
        ReportMailAccounts(*settings_.mailChoice, window_.Health());
        accountsReported_ = true;
    }
    Text backupTyped = group.BackupPassword();
    auto backup = std::make_shared<SessionPoolMail>(
        shop_.BackupMail(),
        std::make_shared<LoggingInMail>(shop_.BackupMail(), group.BackupProvider(),
                                        group.BackupAccount(), SecretText(backupTyped),
                                        group.BackupServer()),
        beside);
    platform::wipeString(backupTyped);
    return std::make_shared<FailoverMail>(std::move(mail), std::move(backup), group.BackupAddress(),
                                          settings_.mailChoice);
}

void MonitorSwitch::Stop() {
    control_.Stop();
    monitoring_ = false;
    window_.StartButton()->setText(platform::gbkToQString(GBK("开始监控")));
    window_.MonitoringButton()->hide();
    window_.StartButton()->show();
    // Requests the stopping worker leaves behind are served all the same.
    if (window_.Desk().HasWork()) serveUnserved();
}

void MonitorSwitch::StopAndWait() {
    // A start whose login check is under way is dropped: nothing runs once this returns.
    abandonStart_ = true;
    check_.Wait();
    abandonStart_ = false;
    control_.StopAll();
    monitoring_ = false;
    // Each worker posts an event as it ends, so this wait wakes for the last one too.
    QEventLoop events;
    while (!control_.AllEnded())
        events.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qelt
