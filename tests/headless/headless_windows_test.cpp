// qelt-headless.exe as the seller runs it on Windows (under wine here): stock handed to the
// running service through its inbox, a payment on the sandbox's record page, the key in the
// buyer's mail at the mail sink. The rest of the service's road is tested on Linux
// (headless_road_test), whose stops and rereads are signals.
#include "tests/headless/headless_fixture.h"
#include "tests/support/file_helpers.h"

namespace qelt::test {
namespace {

using HeadlessWindows = HeadlessRoad;

TEST_F(HeadlessWindows, DeliversOnePaymentFromTheSandboxToTheMailSink) {
    auto service = startService();
    const CommandRun added = command({"stock", "add", "1ycs", "1.00"}, "KEY-A\nKEY-B\n");
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.out.find("添加成功"), std::string::npos) << added.out;
    EXPECT_TRUE(service->logHas("命令：stock add") || service->waitForLog("命令：stock add"));
    // A file named by its drive's path ("C:/..."), with a backslash as Windows writes it.
    put(temp.file("keys.txt"), "KEY-C\n");
    std::string named = temp.file("keys.txt");
    named[named.rfind('/')] = '\\';
    const CommandRun fromFile = command({"stock", "add", "1ycs", "1.00", named});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_NE(fromFile.out.find("添加 1 个"), std::string::npos) << fromFile.out;

    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; })) << "no mail";
    const auto sent = mails()[0];
    EXPECT_EQ(sent[2], "135792468@qq.sandbox.test");
    EXPECT_EQ(sent[3], trade);
    EXPECT_EQ(sent[5], "KEY-A");
    ASSERT_TRUE(service->waitForLog("付款 " + trade));
    ASSERT_TRUE(service->waitForLog("发送成功"));

    const CommandRun sold = command({"sold", "--since", "2000-01-01"});
    ASSERT_EQ(sold.status, 0) << sold.err;
    EXPECT_EQ(
        sold.out.rfind("1ycs\tKEY-A\t" + trade + "\t135792468@qq.sandbox.test\t1.00\t成功 ", 0), 0u)
        << sold.out;
    // Nothing secret in the log: not the password, not a card key.
    for (const std::string& line : service->log()) {
        EXPECT_EQ(line.find("pw-headless"), std::string::npos) << line;
        EXPECT_EQ(line.find("KEY-"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace qelt::test
