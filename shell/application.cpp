#include "shell/application.h"

#include "platform/base/codepage.h"
#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "platform/qt/message_box.h"
#include "shell/mail_login_button.h"
#include "shell/main_window.h"
#include "shell/monitor_switch.h"

namespace qelt {

namespace {

// The cookie jar beside the record files: the seller's Alipay sign-in between two runs.
Text cookieJarPath(const Text& dataFolder) {
    return dataFolder + "/cookies.txt";
}

}  // namespace

MonitorSettings MonitorSettingsFrom(const Settings& settings) {
    MonitorSettings monitor;
    monitor.recordPageAddress = settings.Value("RecordPageAddress");
    monitor.buyerMailSuffix = settings.Value("BuyerMailSuffix");
    monitor.mail =
        makeMailServerSettings(settings.Value("MailServer"), settings.IntValue("MailPort"),
                               settings.Value("MailSecurity"), settings.Value("CaFile"));
    return monitor;
}

Application::Application(const Settings& settings, Text dataFolder,
                         std::unique_ptr<BrowserFactory> browsers) {
    platform::setHttpCaFile(settings.Value("CaFile"));
    // Before the browsers are made: they are fed from the store.
    const Text jar = cookieJarPath(dataFolder);
    const bool jarRead = platform::CookieStore::instance().load(jar);

    const MonitorSettings monitorSettings = MonitorSettingsFrom(settings);
    window_ = std::make_unique<MainWindow>(settings, std::move(dataFolder), std::move(browsers));
    monitor_ = std::make_unique<MonitorSwitch>(*window_, session_, monitorSettings);
    mailButton_ = std::make_unique<MailLoginButton>(*window_, session_, monitorSettings.mail);
    if (!jarRead) platform::messageBox(GBK("无法读取文件：") + jar, platform::kMessageError);
}

Application::~Application() {
    monitor_.reset();
}

}  // namespace qelt
