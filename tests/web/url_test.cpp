#include "web/url.h"

#include <gtest/gtest.h>

#include "web/sign_in_hosts.h"

namespace qelt {
namespace {

struct UrlCase {
    const char* url;
    const char* host;
    int port;
    const char* path;
};

void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.url;
}

class UrlPieces : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlPieces, HostPortAndObjectName) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlPort(c.url), c.port);
    EXPECT_EQ(UrlPath(c.url), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlPieces,
    testing::Values(
        // The object name keeps the URL's case; the host is lower-cased.
        UrlCase{"HTTP://Example.COM/Path?q=1", "example.com", 80, "/Path?q=1"},
        UrlCase{"example.com/a", "example.com", 80, "/a"},
        UrlCase{"https://example.com:8443/x", "example.com", 8443, "/x"},
        UrlCase{"https://example.com", "example.com", 443, "/"},
        // A query right after the host stays in the host.
        UrlCase{"https://example.com?x=1", "example.com?x=1", 443, "/"},
        UrlCase{"https://example.com:/x", "example.com", 0, "/x"},
        UrlCase{"HTTPS://Shop.Example.com/Items.htm", "shop.example.com", 443, "/Items.htm"},
        UrlCase{"http://127.0.0.1:8080/echo?a=/b", "127.0.0.1", 8080, "/echo?a=/b"},
        // The host is found again without regard to case, so the path search starts there
        // and not at the scheme's slashes.
        UrlCase{"http://WWW.Example.com", "www.example.com", 80, "/"},
        // "https" at the start without "://" still means port 443.
        UrlCase{"https.example.com/x", "https.example.com", 443, "/x"},
        UrlCase{"http://example.com:abc/x", "example.com", 0, "/x"},
        // A later "http://" is where the host is looked for when the URL does not start
        // with "https://".
        UrlCase{"ftp://files.example/http://inner.example/p", "inner.example", 80, "/p"}));

TEST(UrlHost, KeepsThePortOnRequest) {
    EXPECT_EQ(UrlHost("https://example.com:8443/x", false, true), "example.com:8443");
    EXPECT_EQ(UrlHost("https://example.com/x", false, true), "example.com");
}

TEST(UrlHost, MainDomainAndLevels) {
    EXPECT_EQ(UrlHost("https://a.b.example.com/x", true), "example.com");
    EXPECT_EQ(UrlHost("https://a.b.example.com:81/x", true, true), "example.com:81");
    EXPECT_EQ(UrlHost("https://a.b.example.com/x", false, false, 3), "b.example.com");
    EXPECT_EQ(UrlHost("https://example.com/x", false, false, 5), "example.com");
    EXPECT_EQ(UrlHost("https://a.example.com/x", false, false, 0), "a.example.com");
}

TEST(SignInHosts, AreTheRecordAndSignInPagesHostsOnceWithoutPorts) {
    using Hosts = std::vector<std::string>;
    EXPECT_EQ(KeptSignInHosts(Settings::Defaults()), (Hosts{"lab.alipay.com", "auth.alipay.com"}));
    EXPECT_EQ(SignInHosts("https://127.0.0.1:8443/items.htm", "https://127.0.0.1:9/login"),
              Hosts{"127.0.0.1"});
    EXPECT_EQ(SignInHosts("https://Shop.Example/x", ""), Hosts{"shop.example"});

    Settings off = Settings::Defaults();
    off.Set("KeepSignIn", "0");
    EXPECT_TRUE(KeptSignInHosts(off).empty());
}

}  // namespace
}  // namespace qelt
