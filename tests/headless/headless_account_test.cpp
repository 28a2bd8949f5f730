// The service against the sandbox across its restarts: what was paid while it was down is
// delivered once, and a burst beyond one page is counted and told.
#include <signal.h>

#include "platform/base/files.h"
#include "tests/headless/headless_fixture.h"

namespace qelt::test {
namespace {

using HeadlessAccount = HeadlessRoad;

std::string logOf(const ServiceProcess& service) {
    std::string all;
    for (const std::string& line : service.log())
        all += line + "\n";
    return all;
}

// systemd restarts the service after a failure: the payments of the minutes between are
// delivered by its start, and nothing twice by the start after.
TEST_F(HeadlessAccount, PaymentsMadeWhileTheServiceWasDownAreDelivered) {
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-A\nKEY-B\nKEY-C\n").status, 0);
    pay("1.00", "转账-1ycs|111111");  // listed before the first start: never delivered
    {
        auto service = startService();
        // Killed once the first read is taken as the payments listed before.
        ASSERT_TRUE(waitUntil([&] {
            const auto ledger = platform::readWholeFile(data + "/mailed-trades.ledger");
            return ledger && std::string(ledger->begin(), ledger->end()).find("*account") !=
                                 std::string::npos;
        }));
        service->signal(SIGKILL);
        service->waitForExit();
    }
    const std::string whileDown = pay("1.00", "转账-1ycs|222222");
    {
        auto service = startService();
        ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; })) << logOf(*service);
        EXPECT_EQ(mails()[0][3], whileDown);
        service->signal(SIGTERM);
        EXPECT_EQ(service->waitForExit(), 0);
    }
    auto again = startService();
    ASSERT_TRUE(again->waitForLog("记录页已应答"));
    const std::string later = pay("1.00", "转账-1ycs|333333");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 2; }));
    EXPECT_EQ(mails()[1][3], later);
    ASSERT_TRUE(again->waitForLog("付款 " + later));
    EXPECT_EQ(mails().size(), 2u);
}

// 40 payments between two reads of a page that lists 20: the 20 the page never showed are told
// in the log and by qelt status; the 20 it showed are in 待处理 (no product here).
TEST_F(HeadlessAccount, PaymentsBeyondOnePageAreToldNotLost) {
    ASSERT_EQ(web.command("page-size 20").rfind("OK", 0), 0u);
    auto service = startService();
    ASSERT_EQ(web.command("stop").rfind("OK", 0), 0u);  // no read while they come
    for (int i = 0; i < 40; ++i)
        pay("1.00", "转账-nothing|" + std::to_string(100000 + i));
    ASSERT_EQ(web.command("start").rfind("OK", 0), 0u);
    ASSERT_TRUE(service->waitForLog("有 20 笔付款未能读取", std::chrono::seconds(40)))
        << logOf(*service);
    const CommandRun status = command({"status"});
    EXPECT_NE(status.out.find("有 20 笔付款未能读取"), std::string::npos) << status.out;
    ASSERT_TRUE(waitUntil([&] {
        const CommandRun pending = command({"pending", "--all"});
        return pending.out.find("100039") != std::string::npos &&
               pending.out.find("100020") != std::string::npos;
    }));
}

}  // namespace
}  // namespace qelt::test
