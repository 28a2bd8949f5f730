// The record page fetch against HTTP(S) servers that misbehave: a page far beyond the size
// limit, damaged GBK, answers that drip or never come, a redirect loop, certificates that
// must be refused. Each fetch ends, with an empty result where no page came, in bounded
// memory.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "page/record_pattern.h"
#include "platform/base/codepage.h"
#include "platform/http/http_client.h"
#include "tests/hostile/hostile_certificates.h"
#include "tests/hostile/peak_memory.h"
#include "tests/monitor/record_page.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"
#include "web/web_request.h"

namespace qelt {
namespace {

using test::kMiB;
using test::peakMemoryBytes;

class HostileHttp {
  public:
    explicit HostileHttp(const test::ServerCertificate* certificate = nullptr)
        : secure_(certificate != nullptr), server_(script(), arguments(certificate)) {}

    std::string url(const std::string& target) const {
        return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") +
               std::to_string(server_.port()) + target;
    }
    void putFile(const std::string& name, const Text& bytes) {
        std::ofstream(files_.file(name), std::ios::binary) << bytes;
    }
    // Blocks until the server reports the event; false if it does not come.
    bool waitFor(const std::string& event) {
        while (auto line = server_.readLine()) {
            if (*line == event) return true;
        }
        return false;
    }
    // The requests for target the server has seen since the last call.
    int requestsFor(const std::string& target) {
        server_.send("SYNC");
        int count = 0;
        while (auto line = server_.readLine()) {
            if (*line == "SYNCED") break;
            if (*line == "REQUEST " + target) ++count;
        }
        return count;
    }

  private:
    static std::string script() { return "tests/hostile/hostile_http_server.py"; }
    std::vector<std::string> arguments(const test::ServerCertificate* certificate) const {
        std::vector<std::string> args = {"--files", files_.path()};
        if (certificate)
            args.insert(args.end(), {"--cert", certificate->cert, "--key", certificate->key});
        return args;
    }

    test::TempFolder files_;
    bool secure_;
    test::PythonServer server_;
};

// A fetch on a thread of its own, for the cases that end only by the abort flag.
Bytes fetchUntilAborted(HostileHttp& server, const std::string& target, const std::string& event) {
    std::atomic<bool> abort{false};
    Bytes body = textToBytes("not fetched");
    std::thread fetch([&] { body = FetchPage(server.url(target), &abort); });
    EXPECT_TRUE(server.waitFor(event));
    abort = true;
    fetch.join();
    return body;
}

TEST(HostileHttp, APageOf200MegabytesIsRefusedInBoundedMemory) {
    HostileHttp server;
    const std::size_t before = peakMemoryBytes();
    // With a Content-Length the client refuses at once; without one it stops at its limit.
    EXPECT_TRUE(FetchPage(server.url("/huge?size=209715200&length=1")).empty());
    EXPECT_TRUE(FetchPage(server.url("/huge?size=209715200&length=0")).empty());
    EXPECT_LT(peakMemoryBytes() - before, 8 * platform::kMaxHttpBody);
    // A page just within the limit still comes whole.
    EXPECT_EQ(FetchPage(server.url("/huge?size=1048576&length=0")).size(), 1048576u);
}

TEST(HostileHttp, APageOfDamagedGbkGivesItsWholeRecordsByteForByte) {
    HostileHttp server;
    const std::vector<test::PageRow> rows = {
        {"2015022300001", "2015.02.23 09:05", GBK("转账-1fcs|135792468"), "0.01", true},
        // Bytes no GBK text has, and a character cut in half before the line end.
        {"2015022300002", "\xFF\xFF\x80", "a-1fcs|1357\xD3", "0.01\xFE", true},
    };
    Text page = test::recordPage(rows);
    // The page ends in the middle of a third record, inside a two-byte character of its memo.
    const Text third = test::recordRow({"2015022300003", "t", GBK("转账-1fcs|246"), "0.01", true});
    page += third.substr(0, third.find(GBK("转账")) + 1);
    server.putFile("broken", page);

    const Text fetched = bytesToText(FetchPage(server.url("/file/broken")));
    ASSERT_EQ(fetched, page);
    RegexMatcher matcher;
    const std::vector<PaymentRecord> records = readPaymentRecords(matcher, fetched);
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].tradeNumber, rows[i].tradeNumber);
        EXPECT_EQ(records[i].time, rows[i].time);
        EXPECT_EQ(records[i].memo, rows[i].memo);
        EXPECT_EQ(records[i].amount, rows[i].amount);
    }
}

TEST(HostileHttp, AnAnswerThatDripsComesWholeOrEndsByTheAbortFlag) {
    HostileHttp server;
    EXPECT_EQ(bytesToText(FetchPage(server.url("/drip?size=30&gap=10"))), Text(30, 'd'));
    // A drip without end would last until the client's 60-second limit.
    EXPECT_TRUE(fetchUntilAborted(server, "/drip?size=0&gap=20", "DRIPPING").empty());
}

TEST(HostileHttp, AServerThatNeverAnswersIsLeftAtOnceByTheAbortFlag) {
    HostileHttp server;
    EXPECT_TRUE(fetchUntilAborted(server, "/silent", "HOLD").empty());
}

TEST(HostileHttp, ARedirectLoopEndsWithoutAPage) {
    HostileHttp server;
    EXPECT_TRUE(FetchPage(server.url("/loop")).empty());
    const int requests = server.requestsFor("/loop");
    EXPECT_GT(requests, 1);
    EXPECT_LE(requests, 21);  // the first request and at most 20 redirects
}

TEST(HostileHttp, CertificatesForAnotherHostOrOutOfDateAreRefused) {
    const test::HostileCertificates& certificates = test::hostileCertificates();
    platform::setHttpCaFile(certificates.caFile);
    const Text page = GBK("记录");
    Text failure;
    const auto fetch = [&](const test::ServerCertificate& certificate) {
        HostileHttp server(&certificate);
        server.putFile("page", page);
        return bytesToText(FetchPage(server.url("/file/page"), nullptr, nullptr, &failure));
    };
    EXPECT_EQ(fetch(certificates.good), page);  // the same authority, a right certificate
    EXPECT_TRUE(failure.empty());
    // The seller is told it was the certificate, and of the clock when its dates are out.
    const Text refused = GBK("证书被拒绝");
    const Text clock = GBK("日期和时间");
    EXPECT_EQ(fetch(certificates.wrongHost), "");
    EXPECT_EQ(failure.find(refused), 0u) << platform::gbkToUtf8(failure);
    EXPECT_EQ(failure.find(clock), Text::npos);
    EXPECT_EQ(fetch(certificates.expired), "");
    EXPECT_EQ(failure.find(refused), 0u) << platform::gbkToUtf8(failure);
    EXPECT_NE(failure.find(clock), Text::npos) << platform::gbkToUtf8(failure);
    platform::setHttpCaFile("");
}

}  // namespace
}  // namespace qelt
