// The browser reaches a server whose certificate the CaFile authority signed, and no other
// server with a certificate Chromium does not trust.
#include "platform/browser/browser_certificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/browser/browser_test_support.h"
#include "tests/platform/http/http_peer.h"
#include "tests/platform/http/test_certificates.h"

namespace qelt {
namespace {

using test::HttpPeer;
using test::testCertificates;
using testing::StartsWith;

QList<QSslCertificate> chainOf(const std::string& pem) {
    return QSslCertificate::fromPath(QString::fromStdString(pem));
}

TEST(ChainTrustedByCaFile, NeedsTheAuthorityAndTheHost) {
    const auto& c = testCertificates();
    const auto server = chainOf(c.serverCert);
    ASSERT_EQ(server.size(), 1);
    EXPECT_TRUE(platform::chainTrustedByCaFile(server, QStringLiteral("127.0.0.1"), c.caFile));
    EXPECT_TRUE(platform::chainTrustedByCaFile(server, QStringLiteral("localhost"), c.caFile));
    EXPECT_FALSE(platform::chainTrustedByCaFile(server, QStringLiteral("10.0.0.1"), c.caFile));
    EXPECT_FALSE(
        platform::chainTrustedByCaFile(server, QStringLiteral("127.0.0.1"), c.strangerCaFile));
    EXPECT_FALSE(platform::chainTrustedByCaFile(chainOf(c.wrongHostCert),
                                                QStringLiteral("127.0.0.1"), c.caFile));
    EXPECT_FALSE(
        platform::chainTrustedByCaFile(server, QStringLiteral("127.0.0.1"), c.caFile + ".missing"));
    EXPECT_FALSE(platform::chainTrustedByCaFile({}, QStringLiteral("127.0.0.1"), c.caFile));
}

TEST(BrowserCertificates, ThePageReachesAServerOfTheAuthority) {
    HttpPeer peer(HttpPeer::Certificate::Valid);
    test::TestBrowser browser;
    platform::trustCaFile(browser.page(), testCertificates().caFile);
    const auto page = browser.load(peer.url("/echo"));
    EXPECT_TRUE(page.ok);
    EXPECT_THAT(page.text.toStdString(), StartsWith("GET /echo HTTP/1.1"));
}

TEST(BrowserCertificates, ThePageRefusesAnotherHostsCertificate) {
    HttpPeer peer(HttpPeer::Certificate::WrongHost);
    test::TestBrowser browser;
    platform::trustCaFile(browser.page(), testCertificates().caFile);
    EXPECT_FALSE(browser.load(peer.url("/echo")).ok);
}

TEST(BrowserCertificates, ThePageTrustsNoAuthorityItWasNotGiven) {
    HttpPeer peer(HttpPeer::Certificate::Valid);
    {
        test::TestBrowser browser;
        EXPECT_FALSE(browser.load(peer.url("/echo")).ok);
    }
    test::TestBrowser browser;
    platform::trustCaFile(browser.page(), testCertificates().strangerCaFile);
    EXPECT_FALSE(browser.load(peer.url("/echo")).ok);
}

}  // namespace
}  // namespace qelt
