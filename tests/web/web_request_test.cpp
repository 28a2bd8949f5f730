// The request routine against the HTTP(S) peer on 127.0.0.1, which answers with the raw
// request it received unless the query asks for another answer.
#include "web/web_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "platform/http/cookie_store.h"
#include "platform/http/http_client.h"
#include "tests/platform/http/http_peer.h"
#include "tests/platform/http/test_certificates.h"
#include "tests/support/temp_folder.h"
#include "web/request_headers.h"

namespace qelt {
namespace {

using platform::CookieStore;
using test::HttpPeer;
using test::queryValue;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

Text asText(const Bytes& bytes) {
    return Text(bytes.begin(), bytes.end());
}

// "/reply?header=...&header=...&body=..." for the peer.
std::string reply(std::initializer_list<std::string> headers, const std::string& body = "",
                  int status = 200) {
    std::string target = "/reply?status=" + std::to_string(status);
    for (const std::string& line : headers)
        target += "&header=" + queryValue(line);
    if (!body.empty()) target += "&body=" + queryValue(body);
    return target;
}

std::string host(const HttpPeer& peer) {
    return "127.0.0.1:" + std::to_string(peer.port());
}

class WebRequestTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { platform::setHttpCaFile(test::testCertificates().caFile); }

    // Every test starts with an empty shared store of its own.
    void SetUp() override { ASSERT_TRUE(CookieStore::instance().load(folder_.file("jar.txt"))); }

    test::TempFolder folder_;
};

TEST_F(WebRequestTest, SendsTheDefaultHeaderBlockWhenTheCallerGivesNone) {
    HttpPeer peer;
    const std::string url = peer.url("/echo");
    const std::string block = "Referer: " + url +
                              "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                              "Content-Type: application/x-www-form-urlencoded";
    EXPECT_EQ(asText(WebRequest(url)), "GET /echo HTTP/1.1\r\nHost: " + host(peer) +
                                           "\r\nUser-Agent: " + std::string(DefaultAgent) + "\r\n" +
                                           block + "\r\n\r\n");

    Text headers;
    WebRequest(url, 0, {}, nullptr, nullptr, &headers);
    EXPECT_EQ(headers, block);
}

TEST_F(WebRequestTest, SendsTheCallersAgentLineInItsOwnCase) {
    HttpPeer peer;
    const std::string url = peer.url("/echo");
    Text headers = "user-agent: X";
    const Text received = asText(WebRequest(url, 0, {}, nullptr, nullptr, &headers));
    EXPECT_THAT(received, HasSubstr("\r\nuser-agent: X\r\n"));
    EXPECT_THAT(received, Not(HasSubstr("User-Agent")));
    EXPECT_EQ(headers, "user-agent: X\r\nReferer: " + url +
                           "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                           "Content-Type: application/x-www-form-urlencoded");
}

TEST_F(WebRequestTest, KeepsTheCallersAcceptLine) {
    HttpPeer peer;
    Text headers = "Accept: text/html";
    const Text received = asText(WebRequest(peer.url("/echo"), 0, {}, nullptr, nullptr, &headers));
    EXPECT_THAT(received, HasSubstr("\r\nAccept: text/html\r\n"));
    EXPECT_THAT(received, Not(HasSubstr("*/*")));
}

TEST_F(WebRequestTest, CallerModeWithEmptyCookiesLeavesTheSharedStoreAlone) {
    CookieStore::instance().apply({{{"127.0.0.1", true, "/", false, false, 0, "stored", "1"}}, {}});
    HttpPeer peer;
    Text cookies;  // given, and empty
    Text returned = "stale";
    const Text received = asText(
        WebRequest(peer.url(reply({"Set-Cookie: sid=abc; path=/", "Set-Cookie: lang=zh; path=/"})),
                   0, {}, &cookies, &returned));
    EXPECT_THAT(received, Not(HasSubstr("\r\nCookie:")));
    EXPECT_EQ(cookies, "sid=abc; lang=zh");
    EXPECT_EQ(returned, "sid=abc;lang=zh");
    const auto held = CookieStore::instance().cookies();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].name, "stored");
}

TEST_F(WebRequestTest, CallerModeSendsAndMergesTheCallersCookies) {
    HttpPeer peer;
    Text cookies = "a=1; sid=old";
    const Text received =
        asText(WebRequest(peer.url(reply({"Set-Cookie: sid=new; HttpOnly"})), 0, {}, &cookies));
    EXPECT_THAT(received, HasSubstr("\r\nCookie: a=1; sid=old\r\n"));
    EXPECT_EQ(cookies, "sid=new; a=1");
}

TEST_F(WebRequestTest, ReturnsTheFirstPieceOfEachSetCookieLine) {
    HttpPeer peer;
    Text returned;
    WebRequest(peer.url(reply({"Set-Cookie: a=1; path=/", "Set-Cookie: b=2"})), 0, {}, nullptr,
               &returned);
    EXPECT_EQ(returned, "a=1; ");
    // The shared store reads the lines in full.
    Text sent = asText(WebRequest(peer.url("/echo")));
    EXPECT_THAT(sent, HasSubstr("\r\nCookie: "));
    EXPECT_THAT(sent, HasSubstr("a=1"));
    EXPECT_THAT(sent, HasSubstr("b=2"));
}

TEST_F(WebRequestTest, SharedModeSendsACookieThatAResponseSet) {
    HttpPeer peer;
    WebRequest(peer.url(reply({"Set-Cookie: sid=abc; Path=/"})));
    EXPECT_THAT(asText(WebRequest(peer.url("/echo"))), HasSubstr("\r\nCookie: sid=abc\r\n"));
}

TEST_F(WebRequestTest, LocationComesFromTheLastLocationLine) {
    HttpPeer peer;
    Text location;
    WebRequest(peer.url(reply({"Content-Location: /c"}, "x")), 0, {}, nullptr, nullptr, nullptr,
               &location);
    EXPECT_EQ(location, "/c");
}

TEST_F(WebRequestTest, WithoutALocationLineLocationIsTheRawHeaderBlock) {
    HttpPeer peer;
    Text location, raw;
    const Bytes body = WebRequest(peer.url(reply({"X-A: 1"}, "hi")), 0, {}, nullptr, nullptr,
                                  nullptr, &location, false, nullptr, std::nullopt, &raw);
    EXPECT_EQ(asText(body), "hi");
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n");
    EXPECT_EQ(location, raw);
}

TEST_F(WebRequestTest, AHeaderBlockOverFiveThousandBytesIsBlank) {
    HttpPeer peer;
    Text location, raw, returned = "stale";
    WebRequest(peer.url(reply({"Set-Cookie: a=1;", "X-Long: " + std::string(5000, 'v')}, "x")), 0,
               {}, nullptr, &returned, nullptr, &location, false, nullptr, std::nullopt, &raw);
    EXPECT_EQ(raw, Text(5000, ' '));
    EXPECT_EQ(location, raw);
    EXPECT_EQ(returned, "");
}

// The record page's status decides whether a fetch counts: a long block of cookies must not
// hide it (the raw text above is blank then).
TEST_F(WebRequestTest, TheStatusComesFromTheWholeHeaderBlock) {
    HttpPeer peer;
    struct Case {
        std::string target;
        int status;
    } cases[] = {{reply({"X-Long: " + std::string(6000, 'v')}, "x"), 200},
                 {reply({}, "busy", 500), 500},
                 {reply({"Location: /final?body=done"}, "", 302), 200}};
    for (const Case& c : cases) {
        int status = -1;
        FetchPage(peer.url(c.target), nullptr, &status);
        EXPECT_EQ(status, c.status) << c.target.substr(0, 60);
    }
    int unreached = -1;
    FetchPage("http://127.0.0.1:1/", nullptr, &unreached);
    EXPECT_EQ(unreached, -1);  // as every output of a request that did not complete
}

TEST_F(WebRequestTest, FollowsRedirectsUnlessTold) {
    HttpPeer peer;
    const std::string start =
        reply({"Location: /final?body=done", "Set-Cookie: hop=1; path=/"}, "", 302);
    Text location, raw;
    Bytes body = WebRequest(peer.url(start), 0, {}, nullptr, nullptr, nullptr, &location, false,
                            nullptr, std::nullopt, &raw);
    EXPECT_EQ(asText(body), "done");
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n");
    EXPECT_EQ(location, raw);
    EXPECT_EQ(peer.nextEvent(), start);
    EXPECT_EQ(peer.nextEvent(), "/final?body=done");

    location.clear();
    body = WebRequest(peer.url(start), 0, {}, nullptr, nullptr, nullptr, &location, true);
    EXPECT_EQ(location, "/final?body=done");
    EXPECT_THAT(asText(body), StartsWith("GET " + start + " HTTP/1.1\r\n"));
    // The cookie the first redirect set travelled with the second request.
    EXPECT_THAT(asText(body), HasSubstr("\r\nCookie: hop=1\r\n"));
}

TEST_F(WebRequestTest, MethodTwoSendsABodyWithGet) {
    HttpPeer peer;
    Bytes postBytes;
    const Text received = asText(WebRequest(peer.url("/echo"), 2, "a=1&b=2", nullptr, nullptr,
                                            nullptr, nullptr, false, &postBytes));
    EXPECT_THAT(received, StartsWith("GET /echo HTTP/1.1\r\n"));
    EXPECT_THAT(received, HasSubstr("\r\nContent-Length: 7\r\n"));
    EXPECT_THAT(received, testing::EndsWith("\r\n\r\na=1&b=2"));
    EXPECT_EQ(asText(postBytes), "a=1&b=2");
}

TEST_F(WebRequestTest, MethodOnePostsTheBytesBeforeTheText) {
    HttpPeer peer;
    Bytes postBytes{'x', '\0', 'y'};
    const Text received = asText(WebRequest(peer.url("/echo"), 1, "ignored", nullptr, nullptr,
                                            nullptr, nullptr, false, &postBytes));
    EXPECT_THAT(received, StartsWith("POST /echo HTTP/1.1\r\n"));
    EXPECT_THAT(received, testing::EndsWith(std::string("\r\n\r\nx\0y", 7)));
}

TEST_F(WebRequestTest, MethodZeroSendsNoBody) {
    HttpPeer peer;
    const Text received = asText(WebRequest(peer.url("/echo"), 0, "a=1"));
    EXPECT_THAT(received, Not(HasSubstr("Content-Length")));
    EXPECT_THAT(received, testing::EndsWith("\r\n\r\n"));
}

TEST_F(WebRequestTest, ASchemeInCapitalsMakesASecureRequest) {
    HttpPeer peer(HttpPeer::Certificate::Valid);
    const std::string url = "HTTPS://127.0.0.1:" + std::to_string(peer.port()) + "/echo";
    const Text received = asText(WebRequest(url));
    EXPECT_THAT(received, StartsWith("GET /echo HTTP/1.1\r\n"));
    EXPECT_THAT(received, HasSubstr("\r\nReferer: " + url + "\r\n"));
}

// Every output and in/out parameter with a value of its own, to see that none changes.
struct Outputs {
    Text cookies = "c=1";
    Text returned = "returned";
    Text headers = "X-Mine: 1";
    Text location = "somewhere";
    Bytes postBytes;
    Text raw = "raw";

    Bytes request(const std::string& url, const std::atomic<bool>* abort = nullptr) {
        return WebRequest(url, 2, "text", &cookies, &returned, &headers, &location, false,
                          &postBytes, std::nullopt, &raw, abort);
    }
    void expectUnchanged() const {
        EXPECT_EQ(cookies, "c=1");
        EXPECT_EQ(returned, "returned");
        EXPECT_EQ(headers, "X-Mine: 1");
        EXPECT_EQ(location, "somewhere");
        EXPECT_TRUE(postBytes.empty());
        EXPECT_EQ(raw, "raw");
    }
};

TEST_F(WebRequestTest, AFailedConnectLeavesEveryOutputAsItWas) {
    Outputs outputs;
    EXPECT_TRUE(
        outputs.request("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x").empty());
    outputs.expectUnchanged();
    EXPECT_TRUE(outputs.request("http://no-such-host.invalid/x").empty());
    outputs.expectUnchanged();
    // A host that no connection can be made to.
    EXPECT_TRUE(outputs.request("https://example.com?x=1").empty());
    outputs.expectUnchanged();
}

TEST_F(WebRequestTest, RefusesACertificateForAnotherHost) {
    HttpPeer peer(HttpPeer::Certificate::WrongHost);
    Outputs outputs;
    EXPECT_TRUE(outputs.request(peer.url("/echo")).empty());
    outputs.expectUnchanged();
}

TEST_F(WebRequestTest, RefusesACertificateOfAnAuthorityNotTrusted) {
    HttpPeer peer(HttpPeer::Certificate::Valid);
    platform::setHttpCaFile(test::testCertificates().strangerCaFile);
    const Bytes refused = WebRequest(peer.url("/echo"));
    platform::setHttpCaFile(test::testCertificates().caFile);
    EXPECT_TRUE(refused.empty());
    EXPECT_FALSE(WebRequest(peer.url("/echo")).empty());
}

TEST_F(WebRequestTest, AnAbortEndsARequestUnderWay) {
    HttpPeer peer;
    std::atomic<bool> abort{false};
    Outputs outputs;
    auto result =
        std::async(std::launch::async, [&] { return outputs.request(peer.url("/hold"), &abort); });
    ASSERT_EQ(peer.nextEvent(), "/hold");
    ASSERT_EQ(peer.nextEvent(), "HOLD");
    abort = true;
    // Far below the whole-request time-out the server's silence would otherwise run into.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(result.get().empty());
    outputs.expectUnchanged();
}

TEST_F(WebRequestTest, RefusesABodyOverTheLimit) {
    HttpPeer peer;
    const std::string limit = std::to_string(platform::kMaxHttpBody);
    const std::string over = std::to_string(platform::kMaxHttpBody + 1);
    EXPECT_EQ(WebRequest(peer.url("/big?size=" + limit)).size(), platform::kMaxHttpBody);
    EXPECT_TRUE(WebRequest(peer.url("/big?size=" + over)).empty());
    // Without a Content-Length the limit is found while reading.
    EXPECT_TRUE(WebRequest(peer.url("/big?close=1&size=" + over)).empty());
}

TEST_F(WebRequestTest, TheProxyCarriesPlainHttpOnly) {
    HttpPeer proxy;
    const std::string proxyAddress = host(proxy);
    EXPECT_THAT(asText(WebRequest("http://shop.example/items.htm", 0, {}, nullptr, nullptr, nullptr,
                                  nullptr, false, nullptr, proxyAddress)),
                StartsWith("GET http://shop.example"));

    HttpPeer secure(HttpPeer::Certificate::Valid);
    EXPECT_THAT(asText(WebRequest(secure.url("/echo"), 0, {}, nullptr, nullptr, nullptr, nullptr,
                                  false, nullptr, proxyAddress)),
                StartsWith("GET /echo HTTP/1.1\r\n"));
    // An empty proxy names none.
    EXPECT_THAT(asText(WebRequest(proxy.url("/echo"), 0, {}, nullptr, nullptr, nullptr, nullptr,
                                  false, nullptr, Text())),
                StartsWith("GET /echo HTTP/1.1\r\n"));
}

}  // namespace
}  // namespace qelt
