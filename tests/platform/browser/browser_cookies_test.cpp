// The browser and the HTTP requests share one cookie store, and its jar outlasts a restart.
#include "platform/browser/browser_cookies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QWebEngineCookieStore>

#include "platform/http/cookie_store.h"
#include "tests/platform/browser/browser_test_support.h"
#include "tests/platform/http/http_peer.h"
#include "tests/support/temp_folder.h"
#include "web/web_request.h"

namespace qelt {
namespace {

using platform::CookieStore;
using testing::HasSubstr;
using testing::Not;

std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string reply(std::initializer_list<std::string> headers, const std::string& body = "x") {
    std::string target = "/reply?header=" + test::queryValue("Content-Type: text/html");
    for (const std::string& line : headers)
        target += "&header=" + test::queryValue(line);
    return target + "&body=" + test::queryValue(body);
}

bool storeHolds(const std::string& name) {
    for (const auto& cookie : CookieStore::instance().cookies()) {
        if (cookie.name == name) return true;
    }
    return false;
}

class BrowserCookiesTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(CookieStore::instance().load(jar())); }
    std::string jar() const { return folder_.file("cookies.txt"); }

    test::TempFolder folder_;
    test::HttpPeer peer_;
};

TEST_F(BrowserCookiesTest, ASignInInTheBrowserIsSentByTheNextRequest) {
    test::TestBrowser browser;
    platform::bindBrowserCookies(browser.profile(), CookieStore::instance());
    const auto page =
        browser.load(peer_.url(reply({"Set-Cookie: sid=s1; Path=/; HttpOnly"},
                                     "<script>document.cookie='js=2; path=/'</script>")));
    ASSERT_TRUE(page.ok);
    ASSERT_TRUE(test::waitUntil([] { return storeHolds("sid") && storeHolds("js"); }));
    const std::string sent = asText(WebRequest(peer_.url("/echo")));
    EXPECT_THAT(sent, HasSubstr("sid=s1"));
    EXPECT_THAT(sent, HasSubstr("js=2"));
}

TEST_F(BrowserCookiesTest, ACookieARequestWasGivenReachesTheBrowser) {
    test::TestBrowser browser;
    platform::bindBrowserCookies(browser.profile(), CookieStore::instance());
    bool added = false, removed = false;
    QObject::connect(browser.profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                     [&](const QNetworkCookie& c) { added |= c.name() == "fromhttp"; });
    QObject::connect(browser.profile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved,
                     [&](const QNetworkCookie& c) { removed |= c.name() == "fromhttp"; });

    // The browser has its pages open, as in the program; before the first page loads the
    // browser takes cookies in but reports them only once it has loaded one.
    ASSERT_TRUE(browser.load(peer_.url("/echo")).ok);
    WebRequest(peer_.url(reply({"Set-Cookie: fromhttp=1; Path=/"})));
    ASSERT_TRUE(test::waitUntil([&] { return added; }));
    EXPECT_THAT(browser.load(peer_.url("/echo")).text.toStdString(), HasSubstr("fromhttp=1"));

    // The server deletes it again.
    WebRequest(peer_.url(reply({"Set-Cookie: fromhttp=; Path=/; Max-Age=0"})));
    ASSERT_TRUE(test::waitUntil([&] { return removed; }));
    EXPECT_THAT(browser.load(peer_.url("/echo")).text.toStdString(), Not(HasSubstr("fromhttp")));
}

TEST_F(BrowserCookiesTest, APersistentCookieOutlastsARestart) {
    {
        test::TestBrowser browser;
        platform::bindBrowserCookies(browser.profile(), CookieStore::instance());
        ASSERT_TRUE(browser
                        .load(peer_.url(reply({"Set-Cookie: keep=1; Path=/; Max-Age=86400",
                                               "Set-Cookie: session=1; Path=/"})))
                        .ok);
        ASSERT_TRUE(test::waitUntil([] { return storeHolds("keep") && storeHolds("session"); }));
    }
    // The program starts again: the store from its jar, then a new browser bound to it.
    ASSERT_TRUE(CookieStore::instance().load(jar()));
    const std::string sent = asText(WebRequest(peer_.url("/echo")));
    EXPECT_THAT(sent, HasSubstr("keep=1"));
    EXPECT_THAT(sent, Not(HasSubstr("session=1")));

    test::TestBrowser browser;
    platform::bindBrowserCookies(browser.profile(), CookieStore::instance());
    const std::string browserSent = browser.load(peer_.url("/echo")).text.toStdString();
    EXPECT_THAT(browserSent, HasSubstr("keep=1"));
    EXPECT_THAT(browserSent, Not(HasSubstr("session=1")));
}

TEST(BrowserCookieForm, KeepsHostAndDomainCookiesApart) {
    platform::StoredCookie host{"shop.example", true, "/a", true, true, 2000000000, "n", "v"};
    const QNetworkCookie hostForm = platform::toNetworkCookie(host);
    EXPECT_TRUE(hostForm.domain().isEmpty());
    EXPECT_EQ(platform::cookieOrigin(host).toString().toStdString(), "https://shop.example/a");
    platform::StoredCookie domain = host;
    domain.hostOnly = false;
    domain.expires = 0;
    const QNetworkCookie domainForm = platform::toNetworkCookie(domain);
    EXPECT_EQ(domainForm.domain().toStdString(), ".shop.example");
    EXPECT_TRUE(domainForm.isSessionCookie());
    EXPECT_EQ(platform::toStoredCookie(domainForm), domain);
    // What the browser reports for a host's own cookie: the bare host.
    QNetworkCookie reported = hostForm;
    reported.setDomain(QStringLiteral("Shop.Example"));
    EXPECT_EQ(platform::toStoredCookie(reported), host);
}

}  // namespace
}  // namespace qelt
