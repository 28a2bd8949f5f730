#include "shell/application.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QToolButton>

#include "delivery/folder_start.h"
#include "mail/mail_presets.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "platform/qt/keyring.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "shell/health_status_line.h"
#include "shell/kept_settings.h"
#include "shell/mail_account_group.h"
#include "shell/mail_login_button.h"
#include "shell/main_window.h"
#include "shell/monitor_switch.h"
#include "shell/settings_saver.h"
#include "shell/tray_icon.h"
#include "shell/window_commands.h"
#include "shell/window_health.h"
#include "web/cookie_jar.h"

namespace qelt {

namespace {

// Called on whichever thread wrote the jar, the store locked: the box waits for the window's
// thread, and for the event loop when it comes during the start.
void tellJarNotWritten(const std::string& jar) {
    QMetaObject::invokeMethod(
        qApp,
        [jar] {
            platform::messageBox(
                GBK("无法保存文件：") + jar + GBK("\r\n登陆支付宝的状态在程序关闭后不会保留。"),
                platform::kMessageError);
        },
        Qt::QueuedConnection);
}

// Lists whose files could not be read, and an unreadable journal, are kept from being written
// over (RecordStore); nor may monitoring start: with the record of the payments already
// handled missing, old payments would be delivered again, and sales would go unrecorded in a
// sold list that is not saved; with the journal unread, a key already mailed may still be in
// the stock.
void tellUnreadableLists(MainWindow& window) {
    const std::vector<Text>& unreadable = window.Start().unreadableFiles;
    if (unreadable.empty()) return;
    window.StartButton()->setEnabled(false);
    platform::messageBox(UnreadableFilesMessage(unreadable) + GBK("请关闭程序，检查文件后再启动。"),
                         platform::kMessageError);
}

// Keys in stock twice, told without a box: a start must not wait for a click (the seller may
// have kept some on purpose, and a window started with the desktop may be left alone).
void tellStockRepeats(MainWindow& window) {
    const Text message = StockRepeatsMessage(window.Start().stockRepeats);
    if (message.empty()) return;
    const QString text = platform::gbkToQString(message);
    window.HealthView().PageLine()->ShowAlert(text);
    window.HealthView().Tray().Notify(QStringLiteral("QELT：卡密重复"), text, true);
}

}  // namespace

MonitorSettings MonitorSettingsFrom(const Settings& settings) {
    MonitorSettings monitor;
    monitor.recordPageAddress = settings.Value("RecordPageAddress");
    monitor.buyerMailSuffix = settings.Value("BuyerMailSuffix");
    monitor.alerts = AlertSettings::From(settings);
    monitor.pollJitterMs = PollJitterMsOf(settings);
    return monitor;
}

Application::Application(const Settings& settings, Text dataFolder,
                         std::unique_ptr<BrowserFactory> browsers,
                         std::unique_ptr<platform::Keyring> keyring)
    : keyring_(keyring ? std::move(keyring) : platform::makeDesktopKeyring()) {
    platform::setHttpCaFile(settings.Value("CaFile"));
    // Before the browsers are made: they are fed from the store.
    const OpenedCookieJar jar = OpenCookieJar(dataFolder, settings, tellJarNotWritten);

    MonitorSettings monitorSettings = MonitorSettingsFrom(settings);
    window_ = std::make_unique<MainWindow>(settings, dataFolder, std::move(browsers));
    saver_ = &window_->Saver();
    mailWait_ = std::make_unique<MailWaitReport>(session_, window_->Health());
    monitorSettings.mailTemplates = window_->MailTemplateStore();
    monitor_ = std::make_unique<MonitorSwitch>(*window_, session_, monitorSettings);
    mailButton_ = std::make_unique<MailLoginButton>(*window_, session_);
    window_->MailServerGroup()->OnServerChanged([this] { mailServerChanged(); });
    QObject::connect(window_->CloseToTrayBox(), &QCheckBox::toggled, window_.get(),
                     [this](bool on) {
                         saver_->Save({{"CloseToTray", on ? "1" : "0"}});
                     });
    kept_ = new KeptSettings(*window_, *saver_, *keyring_, settings, dataFolder,
                             QCoreApplication::applicationFilePath());
    tellUnreadableLists(*window_);
    tellStockRepeats(*window_);
    commands_ = std::make_unique<WindowCommands>(*window_, dataFolder,
                                                 [this] { return monitor_->Monitoring(); });
    if (!jar.read) {
        const Text problem = platform::dataFileProblem(jar.path);
        platform::messageBox(GBK("无法读取文件：") + jar.path +
                                 (problem.empty() ? Text() : GBK("（") + problem + GBK("）")),
                             platform::kMessageError);
    }
    // "启动后自动开始监控": once the window is up, as if the seller had pressed the button.
    if (kept_->StartsMonitoring()) {
        QMetaObject::invokeMethod(
            window_.get(),
            [this] {
                if (window_->StartButton()->isEnabled() && !window_->StartButton()->isHidden())
                    window_->StartButton()->click();
            },
            Qt::QueuedConnection);
    }
}

// From the next mail on, also while monitoring runs, and from the next start on.
void Application::mailServerChanged() {
    const MailServerSettings server = window_->MailServer();
    SmtpChangeServer(session_, MailHost(window_->MailProvider(), server), server.port,
                     {server.security, server.caFile});
    saver_->Save({{"MailServer", server.server},
                  {"MailPort", std::to_string(server.port)},
                  {"MailSecurity", Text(MailSecurityName(server.security))}});
}

Application::~Application() {
    commands_.reset();
    monitor_.reset();
    platform::CookieStore::instance().setJarFailureReport({});
}

}  // namespace qelt
