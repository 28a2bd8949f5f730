// The sign-in against the sandbox: a session sign-in kept across a restart, and dropped with
// KeepSignIn=0.
#include <sys/stat.h>

#include <QToolButton>
#include <ctime>

#include "platform/http/cookie_store.h"
#include "tests/shell/road_fixture.h"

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

}  // namespace
}  // namespace qelt::test
