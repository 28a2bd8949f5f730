#include "platform/http/cookie_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/http/http_client.h"
#include "tests/platform/http/http_peer.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qelt::platform {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::int64_t kNextYear = std::time(nullptr) + 365 * 24 * 3600;

StoredCookie cookie(std::string name, std::string value, std::int64_t expires = 0) {
    return {"127.0.0.1", true, "/", false, false, expires, std::move(name), std::move(value)};
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An exchange with the peer that takes part in the store.
std::string exchange(test::HttpPeer& peer, CookieStore& store, const std::string& target) {
    HttpRequest request;
    request.host = "127.0.0.1";
    request.port = peer.port();
    request.objectName = target;
    request.cookieStore = &store;
    const HttpResponse response = sendHttpRequest(request);
    EXPECT_EQ(response.outcome, HttpOutcome::Completed) << response.detail;
    return std::string(response.body.begin(), response.body.end());
}

std::string setting(const std::string& line) {
    return "/reply?header=" + test::queryValue(line);
}

TEST(CookieJarLine, RoundTrips) {
    const StoredCookie cases[] = {
        {"shop.example", true, "/", false, false, 0, "sid", "abc"},
        {"example.com", false, "/a", true, true, kNextYear, "k", "v=1; x"},
        {"example.com", true, "/", false, false, kNextYear, "empty", ""},
    };
    for (const StoredCookie& c : cases) {
        const auto line = cookieJarLine(c);
        ASSERT_TRUE(line);
        EXPECT_EQ(parseCookieJarLine(*line), c) << *line;
    }
    EXPECT_EQ(*cookieJarLine(cases[1]), "#HttpOnly_.example.com\tTRUE\t/a\tTRUE\t" +
                                            std::to_string(kNextYear) + "\tk\tv=1; x");
}

TEST(CookieJarLine, ReadsWhatOtherToolsWrite) {
    // libcurl leaves off the tab of an empty value; domains come in any case.
    const auto c = parseCookieJarLine("Example.COM\tFALSE\t/\tFALSE\t0\tn\r\n");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->domain, "example.com");
    EXPECT_TRUE(c->hostOnly);
    EXPECT_EQ(c->value, "");
}

TEST(CookieJarLine, RejectsWhatNoLineCanHold) {
    for (const char* line :
         {"", "# a comment", "a\tFALSE\t/\tFALSE\t0", "a\tFALSE\t/\tFALSE\tsoon\tn\tv",
          "\tFALSE\t/\tFALSE\t0\tn\tv", "a\tFALSE\t/\tFALSE\t0\t\tv",
          "a\tFALSE\t/\tFALSE\t0\tn\tv\textra",
          // What no line could write back: a control byte in the name,
          // a domain starting with a second dot or with "#".
          "a\tFALSE\t/\tFALSE\t0\tn\x1b\tv", "..a\tFALSE\t/\tFALSE\t0\tn\tv",
          ".#a\tTRUE\t/\tFALSE\t0\tn\tv", "#HttpOnly_#a\tFALSE\t/\tFALSE\t0\tn\tv"}) {
        EXPECT_FALSE(parseCookieJarLine(line)) << line;
    }
    EXPECT_FALSE(cookieJarLine(cookie("", "v")));
    EXPECT_FALSE(cookieJarLine(cookie("n", "a\tb")));
    EXPECT_FALSE(cookieJarLine(cookie("n", "a\nb")));
}

class CookieStoreTest : public testing::Test {
  protected:
    std::string jar() const { return folder_.file("cookies.txt"); }
    test::TempFolder folder_;
};

TEST_F(CookieStoreTest, RemovesOnlyTheVersionItHolds) {
    CookieStore store;
    store.apply({{cookie("sid", "new")}, {}});
    // A browser reports the old version gone after the new one arrived.
    store.apply({{}, {cookie("sid", "old")}});
    ASSERT_EQ(store.cookies().size(), 1u);
    EXPECT_EQ(store.cookies()[0].value, "new");
    store.apply({{}, {cookie("sid", "new")}});
    EXPECT_TRUE(store.cookies().empty());
}

TEST_F(CookieStoreTest, TellsEveryListenerButTheSource) {
    CookieStore store;
    int browser = 0, other = 0;
    std::vector<CookieChanges> seen;
    store.addListener(&browser, [&](const CookieChanges& c) {
        seen.push_back(c);
        ++browser;
    });
    store.addListener(&other, [&](const CookieChanges&) { ++other; });
    store.apply({{cookie("a", "1")}, {}}, &browser);
    EXPECT_EQ(browser, 0);
    EXPECT_EQ(other, 1);
    // The same cookie again changes nothing and tells nobody.
    store.apply({{cookie("a", "1")}, {}}, &other);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(browser, 0);

    test::HttpPeer peer;
    exchange(peer, store, setting("Set-Cookie: b=2; Max-Age=3600"));
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].added.size(), 1u);
    EXPECT_EQ(seen[0].added[0].name, "b");
    EXPECT_TRUE(seen[0].added[0].persistent());
    store.removeListeners(&browser);
    exchange(peer, store, setting("Set-Cookie: b=; Max-Age=0"));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(other, 3);
}

TEST_F(CookieStoreTest, SendsWhatAResponseSetAndWhatABrowserGave) {
    CookieStore store;
    ASSERT_TRUE(store.load(jar()));
    store.apply({{cookie("from_browser", "1")}, {}});
    test::HttpPeer peer;
    exchange(peer, store, setting("Set-Cookie: from_response=2; Path=/"));
    const std::string sent = exchange(peer, store, "/echo");
    EXPECT_THAT(sent, HasSubstr("from_browser=1"));
    EXPECT_THAT(sent, HasSubstr("from_response=2"));
}

TEST_F(CookieStoreTest, KeepsPersistentCookiesAcrossARestartInAnOwnerOnlyJar) {
    test::HttpPeer peer;
    {
        CookieStore store;
        ASSERT_TRUE(store.load(jar()));
        exchange(peer, store, setting("Set-Cookie: keep=1; Max-Age=86400; HttpOnly"));
        exchange(peer, store, setting("Set-Cookie: session=1"));
        store.apply({{cookie("browser_keep", "2", kNextYear)}, {}});
        EXPECT_TRUE(store.jarWritten());
    }
    ASSERT_TRUE(std::filesystem::exists(test::fsPath(jar())));
    QELT_EXPECT_MODE(jar(), 0600u);
    const std::string text = fileText(jar());
    EXPECT_THAT(text, HasSubstr("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t"));
    EXPECT_THAT(text, HasSubstr("\tbrowser_keep\t2\n"));
    EXPECT_THAT(text, Not(HasSubstr("session")));

    CookieStore restarted;
    ASSERT_TRUE(restarted.load(jar()));
    const std::string sent = exchange(peer, restarted, "/echo");
    EXPECT_THAT(sent, HasSubstr("keep=1"));
    EXPECT_THAT(sent, HasSubstr("browser_keep=2"));
    EXPECT_THAT(sent, Not(HasSubstr("session=1")));
}

TEST_F(CookieStoreTest, KeepsTheSessionCookiesThatGoToTheSignInsHostsAlone) {
    const std::vector<std::string> signIn = {"lab.alipay.test", "Auth.Alipay.Test"};
    const auto session = [](std::string domain, bool hostOnly, std::string name) {
        return StoredCookie{std::move(domain), hostOnly, "/", true, true, 0, std::move(name), "v"};
    };
    {
        CookieStore store;
        ASSERT_TRUE(store.load(jar(), signIn));
        store.apply(
            {{session("lab.alipay.test", true, "record_host"),
              session("alipay.test", false, "parent_domain"),
              session("auth.alipay.test", true, "sign_in_host"),
              session("www.alipay.test", true, "other_host"),
              session("x.lab.alipay.test", true, "host_below"),
              session("pay.test", false, "name_suffix"), session("help.test", true, "other_site")},
             {}});
    }
    const auto names = [](CookieStore& store) {
        std::vector<std::string> held;
        for (const StoredCookie& c : store.cookies())
            held.push_back(c.name);
        std::sort(held.begin(), held.end());
        return held;
    };
    CookieStore restarted;
    ASSERT_TRUE(restarted.load(jar(), signIn));
    EXPECT_EQ(names(restarted),
              (std::vector<std::string>{"parent_domain", "record_host", "sign_in_host"}));
    ASSERT_TRUE(std::filesystem::exists(test::fsPath(jar())));
    QELT_EXPECT_MODE(jar(), 0600u);

    // Kept no longer: what the jar held of the session goes with it.
    CookieStore notKeeping;
    ASSERT_TRUE(notKeeping.load(jar()));
    EXPECT_TRUE(notKeeping.cookies().empty());
    EXPECT_THAT(fileText(jar()), Not(HasSubstr("record_host")));
}

TEST_F(CookieStoreTest, LoadingStartsOverAndSkipsWhatHasEnded) {
    std::ofstream(jar()) << "# Netscape HTTP Cookie File\n"
                         << "127.0.0.1\tFALSE\t/\tFALSE\t" << kNextYear << "\tlive\t1\n"
                         << "127.0.0.1\tFALSE\t/\tFALSE\t1000\texpired\t1\n"
                         << "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t1\n"
                         << "garbage line\n";
    ::chmod(jar().c_str(), 0644);
    CookieStore store;
    store.apply({{cookie("before", "1")}, {}});
    ASSERT_TRUE(store.load(jar()));
    const auto held = store.cookies();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].name, "live");
    ASSERT_TRUE(std::filesystem::exists(test::fsPath(jar())));
    QELT_EXPECT_MODE(jar(), 0600u);
}

TEST_F(CookieStoreTest, AJarInAMissingFolderMakesTheFolderTheOwnersAlone) {
    // A fresh install: the seller signs in before anything else has made the data folder.
    const std::string folder = folder_.file("data");
    CookieStore store;
    std::vector<std::string> told;
    store.setJarFailureReport([&](const std::string& path) { told.push_back(path); });
    ASSERT_TRUE(store.load(folder + "/cookies.txt"));
    EXPECT_TRUE(store.apply({{cookie("sign_in", "1", kNextYear)}, {}}));
    EXPECT_TRUE(told.empty());
    EXPECT_THAT(fileText(folder + "/cookies.txt"), HasSubstr("\tsign_in\t1\n"));
    ASSERT_TRUE(std::filesystem::exists(test::fsPath(folder)));
    QELT_EXPECT_MODE(folder, 0700u);
}

TEST_F(CookieStoreTest, TellsOnceWhenTheJarCannotBeWrittenAndAgainAfterAWriteSucceeded) {
    // A file where the folder should be: no folder can be made, for root as for anyone.
    const std::string blocker = folder_.file("taken");
    std::ofstream(blocker) << "x";
    const std::string blockedJar = blocker + "/cookies.txt";
    CookieStore store;
    std::vector<std::string> told;
    store.setJarFailureReport([&](const std::string& path) { told.push_back(path); });
    // The jar is written at once, so a folder that takes no files shows at start.
    ASSERT_TRUE(store.load(blockedJar));
    EXPECT_FALSE(store.jarWritten());
    EXPECT_FALSE(store.apply({{cookie("keep", "1", kNextYear)}, {}}));
    EXPECT_FALSE(store.apply({{cookie("more", "2", kNextYear)}, {}}));
    EXPECT_EQ(told, std::vector<std::string>{blockedJar});
    // The cookies themselves are held all the same.
    EXPECT_EQ(store.cookies().size(), 2u);

    // Writable again: the next change is written, and a later failure is news again.
    ::unlink(blocker.c_str());
    EXPECT_TRUE(store.apply({{cookie("third", "3", kNextYear)}, {}}));
    EXPECT_THAT(fileText(blockedJar), HasSubstr("\tkeep\t1\n"));
    ::unlink(blockedJar.c_str());
    ::rmdir(blocker.c_str());
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(store.apply({{cookie("fourth", "4", kNextYear)}, {}}));
    EXPECT_EQ(told, (std::vector<std::string>{blockedJar, blockedJar}));
}

TEST_F(CookieStoreTest, LoadingRemovesTheJarsLeftoverTemporaryFiles) {
    // A write killed before its rename; the folder is the program's alone while it runs.
    std::ofstream(jar() + ".tmp-Ab12Cd") << "# Netscape HTTP Cookie File\nleft behind\n";
    std::ofstream(folder_.file("other.txt.tmp-Ab12Cd")) << "not the jar's";
    CookieStore store;
    ASSERT_TRUE(store.load(jar()));
    EXPECT_FALSE(std::ifstream(jar() + ".tmp-Ab12Cd").good());
    EXPECT_TRUE(std::ifstream(folder_.file("other.txt.tmp-Ab12Cd")).good());
}

TEST_F(CookieStoreTest, TakesChangesFromTwoThreadsAtOnce) {
    CookieStore store;
    ASSERT_TRUE(store.load(jar()));
    test::HttpPeer peer;
    constexpr int kBrowserCookies = 200;
    constexpr int kExchanges = 20;
    std::thread browser([&] {
        for (int i = 0; i < kBrowserCookies; ++i) {
            store.apply({{cookie("b" + std::to_string(i), "1", kNextYear)}, {}});
        }
    });
    for (int i = 0; i < kExchanges; ++i) {
        exchange(peer, store, setting("Set-Cookie: r" + std::to_string(i) + "=1"));
    }
    browser.join();
    EXPECT_EQ(store.cookies().size(), static_cast<std::size_t>(kBrowserCookies + kExchanges));
    CookieStore restarted;
    ASSERT_TRUE(restarted.load(jar()));
    EXPECT_EQ(restarted.cookies().size(), static_cast<std::size_t>(kBrowserCookies));
}

}  // namespace
}  // namespace qelt::platform
