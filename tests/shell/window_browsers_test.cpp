// Which browsers are made when, with which addresses, and the contact link.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QWidget>

#include "shell/browser_frame.h"
#include "shell/page_selection.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

using Browsers = WindowTest;

TEST_F(Browsers, TheLoginBrowserLoadsAtOnceTheOthersWhenFirstShown) {
    open();
    ASSERT_EQ(browsersMade.size(), 1u);
    EXPECT_EQ(browsersMade[0],
              QUrl(QStringLiteral("https://signin.test/login/homeB.htm?redirectType=parent")));

    window->Pages()->setCurrentIndex(kHelpPage);
    settle();
    ASSERT_EQ(browsersMade.size(), 2u);
    EXPECT_EQ(browsersMade[1], QUrl(QStringLiteral("qrc:/pages/help.html")));

    window->Pages()->setCurrentIndex(kSettingsPage);
    settle();
    ASSERT_EQ(browsersMade.size(), 3u);
    EXPECT_EQ(browsersMade[2], QUrl(QStringLiteral("qrc:/pages/announcement.html")));
    auto* announcement = find<BrowserFrame>(QStringLiteral("超文本浏览框2_公告网页288"));
    EXPECT_EQ(announcement->size(), QSize(472, 128));
    EXPECT_EQ(announcement->Browser()->size(), QSize(472, 128));

    // Shown again, nothing is made again.
    window->Pages()->setCurrentIndex(kHelpPage);
    window->Pages()->setCurrentIndex(kSettingsPage);
    settle();
    EXPECT_EQ(browsersMade.size(), 3u);
}

TEST_F(Browsers, HidingTheLoginBrowserUncoversTheNotice) {
    open();
    QWidget* browser = window->SignInBrowser();
    auto* notice = find<QWidget>(QStringLiteral("标签2"));
    const QPoint middle = browser->geometry().center();
    EXPECT_EQ(browser->parentWidget()->childAt(middle)->objectName(), QStringLiteral("browser"));
    browser->hide();
    EXPECT_EQ(browser->parentWidget()->childAt(middle), notice);
}

class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST_F(Browsers, TheContactLinkOpensTheMakersSiteInTheSystemBrowser) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    open();
    click(QStringLiteral("超级链接框3_联系客服"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://maker.test"))});
}

}  // namespace
}  // namespace qelt::test

#include "window_browsers_test.moc"
