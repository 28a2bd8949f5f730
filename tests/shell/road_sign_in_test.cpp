// The sign-in against the sandbox: a session sign-in kept across a restart, and dropped with
// KeepSignIn=0; a sign-in that lapses while monitoring runs is asked for again and the new
// one used without a stop; a restart that finds it gone says so at the first scan.
#include <sys/stat.h>

#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <ctime>

#include "health/shop_health.h"
#include "platform/http/cookie_store.h"
#include "shell/browser_frame.h"
#include "shell/page_selection.h"
#include "shell/sign_in_page.h"
#include "tests/shell/road_fixture.h"
#include "web/web_request.h"

namespace qelt::test {
namespace {

class RoadSignIn : public RoadTest {
  protected:
    // A sign-in of the session alone, as a site gives one that forgets the seller when the
    // browser closes: the sandbox knows the value, and the shared store holds it as the login
    // browser hands it over, without an expiry.
    void signInForTheSession(const std::string& value) {
        ASSERT_EQ(web.command("session " + value), "OK session");
        platform::StoredCookie cookie;
        cookie.domain = "127.0.0.1";
        cookie.name = "ALIPAYJSESSIONID";
        cookie.value = value;
        cookie.secure = true;
        cookie.httpOnly = true;
        platform::CookieStore::instance().apply({{cookie}, {}});
    }
    std::string jar() const {
        return temp.path() + "/data/" + std::string(platform::kCookieJarName);
    }
    // The outcome the sandbox gave the n-th record-page request since the last open: "ok",
    // "signin" or "fail".
    std::string fetchOutcome(int n) {
        const auto all = web.lines("FETCH ");
        const std::string& line = all.at(all.size() - fetches() + n - 1);
        return line.substr(line.rfind(' ') + 1);
    }
    ShopState state() { return app->Window().Health().Now().state; }
    // What the login browser shows: its page's address, and whether it lies over the notice.
    QUrl browserAddress() {
        return app->Window().SignInPanel()->Browser()->Browser()->property("address").toUrl();
    }
    bool browserShown() { return !app->Window().SignInPanel()->Browser()->isHidden(); }
    QLabel* notice() { return app->Window().SignInPanel()->RenewalNotice(); }
    void restart() {
        close();
        app.reset();
        open(false);
    }
};

TEST_F(RoadSignIn, ASessionSignInOutlastsARestartUnlessKeepSignInIsOff) {
    open(false);
    signInForTheSession("kept-session");
    struct stat info {};
    ASSERT_EQ(::stat(jar().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    restart();
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 1; }));
    EXPECT_EQ(fetchOutcome(1), "ok");

    settings.Set("KeepSignIn", "0");
    restart();
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 1; }));
    EXPECT_EQ(fetchOutcome(1), "signin");
    ASSERT_EQ(::stat(jar().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RoadSignIn, ASignInThatLapsesWhileMonitoringIsAskedForAndTheNewOneUsedWithoutAStop) {
    MainWindow& window = open();
    addProduct("1rnw", "卡密R", "0.01");
    clickStart();
    // The baseline read: a payment before it would count as listed at the start.
    ASSERT_TRUE(waitUntil([&] { return !app->Window().Health().Now().lastScan.empty(); }));
    window.Pages()->setCurrentIndex(kMonitorPage);
    EXPECT_FALSE(browserShown());
    QPointer<QWidget> startBrowser = window.SignInPanel()->Browser()->Browser();

    ASSERT_EQ(web.command("signout"), "OK signout");
    ASSERT_TRUE(waitUntil([&] { return state() == ShopState::SignedOut; }));
    ASSERT_TRUE(waitUntil([&] { return notice()->isVisibleTo(&window); }));
    EXPECT_TRUE(browserShown());
    EXPECT_TRUE(startBrowser.isNull()) << "the sign-in page is loaded anew";
    EXPECT_EQ(browserAddress().toString().toStdString(), settings.Value("SignInPageAddress"));
    EXPECT_EQ(window.Pages()->currentIndex(), kSignInPage);
    EXPECT_NE(notice()->text().indexOf(QStringLiteral("重新登录")), -1);
    EXPECT_EQ(notice()->text().indexOf(QStringLiteral("不会自动发货")), -1);
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0].text;

    // A buyer pays meanwhile; the seller signs in in the browser, whose cookies the shared
    // store takes. The next scan reads the page with them and delivers.
    const std::string trade = pay("0.01", "转账-1rnw|777");
    FetchPage(settings.Value("SignInPageAddress") + "&auto=1");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails()[0][3], trade);
    ASSERT_TRUE(waitUntil([&] { return state() == ShopState::Normal; }));
    ASSERT_TRUE(waitUntil([&] { return notice()->isHidden(); }));
    EXPECT_FALSE(browserShown());
    EXPECT_FALSE(window.MonitoringButton()->isHidden()) << "monitoring never stopped";
    EXPECT_TRUE(window.StartButton()->isHidden());
}

TEST_F(RoadSignIn, ARestartThatFindsTheSignInGoneSaysSoAtTheFirstScan) {
    open();
    close();
    app.reset();
    // The site ended the session while the program was closed, and sends a request without
    // one to its sign-in page.
    ASSERT_EQ(web.command("signout"), "OK signout");
    ASSERT_EQ(web.command("signed-out redirect"), "OK signed-out redirect");
    MainWindow& window = open(false);
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return state() == ShopState::SignedOut; }));
    EXPECT_EQ(fetchOutcome(1), "redirect");
    EXPECT_EQ(app->Window().Health().Now().lastScan, "") << "no scan read the page";
    ASSERT_TRUE(waitUntil([&] { return notice()->isVisibleTo(&window); }));
    EXPECT_TRUE(browserShown());
    // Payments made before the new sign-in will count as already there: the seller is told.
    EXPECT_NE(notice()->text().indexOf(QStringLiteral("不会自动发货")), -1);
}

}  // namespace
}  // namespace qelt::test
