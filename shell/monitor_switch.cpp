#include "shell/monitor_switch.h"

#include <QEventLoop>
#include <QToolButton>

#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "shell/main_window.h"
#include "shell/window_host.h"

namespace qelt {

MonitorSwitch::MonitorSwitch(MainWindow& window, SmtpSession& session, MonitorSettings settings)
    : window_(window),
      settings_(std::move(settings)),
      host_(std::make_unique<WindowHost>(window)),
      page_(std::make_unique<RecordPageSource>(settings_.recordPageAddress)),
      mail_(std::make_unique<SessionMail>(session)),
      alerts_(std::make_unique<AlertMail>(window.Health(), *mail_, settings_.alerts)),
      check_(window, session, *window.StartButton()),
      control_([this] {
          // On the worker's thread as it ends: wake the window's thread if it waits for it.
          QMetaObject::invokeMethod(
              this, [] {}, Qt::QueuedConnection);
      }) {
    connect(window_.StartButton(), &QToolButton::clicked, this, &MonitorSwitch::Start);
    connect(window_.MonitoringButton(), &QToolButton::clicked, this, &MonitorSwitch::Stop);
    window_.AddShutdownStep(this, [this] { StopAndWait(); });
}

MonitorSwitch::~MonitorSwitch() {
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
        return;
    }
    start->hide();
    window_.MonitoringButton()->show();
    start->setText(platform::gbkToQString(GBK("停止监控")));
    control_.Start([this](StopRequest& stop, const std::function<void()>& waitForPrevious) {
        WorkerContext context{*host_,
                              *page_,
                              *mail_,
                              settings_.buyerMailSuffix,
                              stop,
                              waitForPrevious,
                              settings_.pollAmount,
                              settings_.pollUnit};
        context.templates = settings_.mailTemplates.get();
        context.health = &window_.Health();
        MonitorWorker(context);
    });
}

void MonitorSwitch::Stop() {
    control_.Stop();
    window_.StartButton()->setText(platform::gbkToQString(GBK("开始监控")));
    window_.MonitoringButton()->hide();
    window_.StartButton()->show();
}

void MonitorSwitch::StopAndWait() {
    // A start whose login check is under way is dropped: nothing runs once this returns.
    abandonStart_ = true;
    check_.Wait();
    abandonStart_ = false;
    control_.StopAll();
    // Each worker posts an event as it ends, so this wait wakes for the last one too.
    QEventLoop events;
    while (!control_.AllEnded())
        events.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qelt
