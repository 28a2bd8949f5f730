#include "shell/monitor_switch.h"

#include <QEventLoop>
#include <QToolButton>

#include "mail/smtp_session.h"
#include "monitor/monitor_worker.h"
#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "shell/main_window.h"
#include "web/web_request.h"

namespace qelt {

namespace {

class WindowHost final : public MonitorHost {
  public:
    explicit WindowHost(MainWindow& window) : window_(window) {}
    void RunOnUi(const std::function<void()>& step) override { window_.RunOnUi(step); }
    RecordList& MonitorList() override { return window_.MonitorList(); }
    RecordList& ProductList() override { return window_.ProductList(); }
    RecordList& SoldList() override { return window_.SoldList(); }
    bool HistoryChecked() override { return window_.HistoryChecked(); }
    Text Separator() override { return window_.Separator(); }
    Text ModeText() override { return window_.ModeText(); }
    Text MailAccount() override { return window_.MailAccount(); }
    Text MailProvider() override { return window_.MailProvider(); }
    void SaveLists(std::initializer_list<ListKind> order) override { window_.SaveLists(order); }

  private:
    MainWindow& window_;
};

// The record page with the sign-in of the embedded browser (the shared cookie store).
class RecordPage final : public PageSource {
  public:
    explicit RecordPage(Text address) : address_(std::move(address)) {}
    Text Fetch(const StopRequest& stop) override {
        return bytesToText(FetchPage(address_, &stop.Flag()));
    }

  private:
    Text address_;
};

class SessionMail final : public MailSender {
  public:
    explicit SessionMail(SmtpSession& session) : session_(session) {}
    Text Send(const Text& subject, const Text& body, const Text& recipient,
              const Text& sender) override {
        return SmtpSendTo(session_, subject, body, recipient, sender);
    }

  private:
    SmtpSession& session_;
};

}  // namespace

MonitorSwitch::MonitorSwitch(MainWindow& window, SmtpSession& session, MonitorSettings settings)
    : window_(window),
      session_(session),
      settings_(std::move(settings)),
      host_(std::make_unique<WindowHost>(window)),
      page_(std::make_unique<RecordPage>(settings_.recordPageAddress)),
      mail_(std::make_unique<SessionMail>(session)),
      control_([this] {
          // On the worker's thread as it ends: wake the window's thread if it waits for it.
          QMetaObject::invokeMethod(
              this, [] {}, Qt::QueuedConnection);
      }) {
    connect(window_.StartButton(), &QToolButton::clicked, this, &MonitorSwitch::Start);
    connect(window_.MonitoringButton(), &QToolButton::clicked, this, &MonitorSwitch::Stop);
    window_.SetShutdownStep([this] { StopAndWait(); });
}

MonitorSwitch::~MonitorSwitch() {
    StopAndWait();
    window_.SetShutdownStep({});
}

void MonitorSwitch::Start() {
    window_.SignInBrowser()->hide();
    if (!ConnectMailAccount(session_, window_.MailProvider(), window_.MailAccount(),
                            window_.MailPassword(), settings_.mail)) {
        platform::messageBox(GBK("|~提示:邮箱无法登陆，请正确设置发货邮箱~|"),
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
    control_.StopAll();
    // Each worker posts an event as it ends, so this wait wakes for the last one too.
    QEventLoop events;
    while (!control_.AllEnded())
        events.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace qelt
