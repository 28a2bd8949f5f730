// `qelt find` and `qelt resend` on a real data folder: through the running service's inbox
// (its worker mails the resend between two scans) and with no program on the folder (the
// command serves itself), against the sandbox's record page and mail sink.
#include <csignal>

#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "tests/headless/headless_fixture.h"

namespace qelt::test {
namespace {

using HeadlessLookup = HeadlessRoad;

TEST_F(HeadlessLookup, FindsAPaymentAndResendsItsSameKeyWithAndWithoutTheService) {
    auto service = startService();
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-A\nKEY-B\n").status, 0);
    const std::string trade = pay("1.00", "转账-1ycs|135792468");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 1; })) << "no mail";

    const CommandRun found = command({"find", "135792468"});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("交易号 " + trade), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("发往 135792468@qq.sandbox.test，卡密 KEY-A（1ycs）"),
              std::string::npos)
        << found.out;
    EXPECT_NE(found.out.find("  qelt resend " + trade + "\n"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("共 1 笔"), std::string::npos) << found.out;

    const CommandRun resent = command({"resend", trade});
    ASSERT_EQ(resent.status, 0) << resent.out << resent.err;
    EXPECT_EQ(resent.out, "已重新发送同一卡密到 135792468@qq.sandbox.test\n");
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 2; }));
    // The same trade and key to the same address; the stock keeps its other key.
    for (std::size_t i : {2, 3, 5})
        EXPECT_EQ(mails()[1][i], mails()[0][i]) << i;
    EXPECT_TRUE(service->logHas("命令：resend") || service->waitForLog("命令：resend"));
    ASSERT_EQ(command({"find", "KEY-A"}).status, 0);

    service->signal(SIGTERM);
    ASSERT_EQ(service->waitForExit(), 0);
    // A key the seller looked for never reaches the service's log.
    for (const std::string& line : service->log())
        EXPECT_EQ(line.find("KEY-"), std::string::npos) << line;
    // No program on the folder: the command logs in and mails itself.
    const CommandRun again = command({"resend", trade});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    ASSERT_TRUE(waitUntil([&] { return mails().size() == 3; }));
    EXPECT_EQ(mails()[2][5], "KEY-A");
    const FolderLists lists = ReadLists(data);
    ASSERT_EQ(lists.sold.RowCount(), 1);
    EXPECT_EQ(lists.products.RowCount(), 1);
    const std::string status = platform::gbkToUtf8(lists.sold.ReadCell(0, SoldColumn::Status));
    EXPECT_NE(status.find("，重新发送成功 "), std::string::npos) << status;
    EXPECT_NE(command({"find", "KEY-A"}).out.find("；重新发送成功 "), std::string::npos);

    const CommandRun none = command({"find", "99999"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("没有找到：99999"), std::string::npos) << none.err;
    EXPECT_EQ(command({"find"}).status, 2);
    const CommandRun unknown = command({"resend", "2026000000000"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("已售出的商品中没有这笔交易"), std::string::npos) << unknown.err;
    EXPECT_EQ(command({"resend", trade, "extra"}).status, 2);
    EXPECT_EQ(mails().size(), 3u);
}

}  // namespace
}  // namespace qelt::test
