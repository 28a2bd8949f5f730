// The real Qt WebEngine browsers on the offscreen platform: a local page in the login
// browser, and the shipped help page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWebEngineView>
#include <fstream>

#include "platform/base/process_guard.h"
#include "platform/qt/message_box_recorder.h"
#include "platform/qt/web_engine_setup.h"
#include "shell/browser_frame.h"
#include "shell/main_window.h"
#include "shell/page_selection.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {
namespace {

// Before the test program's QApplication is made; undumpable, as the program makes itself,
// which the browser must bear.
const bool webEnginePrepared = [] {
    platform::forbidCoreDumps();
    platform::prepareWebEngine();
    return true;
}();

QWebEngineView* viewOf(QWidget* frame) {
    return qobject_cast<QWebEngineView*>(static_cast<BrowserFrame*>(frame)->Browser());
}

bool loads(QWebEngineView* view) {
    if (!view) return false;
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    if (finished.isEmpty() && !finished.wait(60000)) return false;
    return finished.takeFirst().at(0).toBool();
}

TEST(WebEngineBrowsers, LoadALocalPageAndTheShippedHelp) {
    ASSERT_TRUE(webEnginePrepared);
    TempFolder temp;
    const std::string page = temp.file("sign-in.html");
    std::ofstream(page) << "<html><head><meta charset='utf-8'><title>本地登陆页</title></head>"
                           "<body>登陆</body></html>";
    Settings settings = Settings::Defaults();
    settings.Set("SignInPageAddress", "file://" + page);
    platform::MessageBoxRecorder boxes;
    MainWindow window(settings, temp.path());
    window.show();

    QWebEngineView* signIn = viewOf(window.SignInBrowser());
    ASSERT_NE(signIn, nullptr);
    ASSERT_TRUE(loads(signIn));
    EXPECT_EQ(signIn->title(), QStringLiteral("本地登陆页"));

    window.Pages()->setCurrentIndex(kHelpPage);
    QApplication::processEvents();
    QWebEngineView* help = viewOf(window.findChild<QWidget*>(QStringLiteral("超文本浏览框2")));
    ASSERT_TRUE(loads(help));
    EXPECT_EQ(help->title(), QStringLiteral("QELT 使用帮助"));
    window.close();
}

}  // namespace
}  // namespace qelt::test
