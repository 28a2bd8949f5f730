// The service with a second mail account: while the first account's logins are refused, a
// payment's mail goes out through the second, from the second's address, and the log and
// `qelt status` say which account the mails go through.
#include <cstdlib>
#include <fstream>

#include "tests/headless/headless_fixture.h"

namespace qelt::test {
namespace {

using HeadlessBackupMail = HeadlessRoad;

constexpr const char* kBackupPassword = "pw-backup";

void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

TEST_F(HeadlessBackupMail, ARefusedFirstAccountLeavesTheDeliveryToTheSecond) {
    SandboxPeer backup("tools/sandbox/mail_sink.py",
                       {"--password", kBackupPassword, "--cert-dir", certs});
    std::ofstream(data + "/qelt.ini", std::ios::app)
        << "BackupMailProvider=@backup.test\nBackupMailAccount=shipper\n"
        << "BackupMailServer=127.0.0.1\nBackupMailPort=" << backup.port()
        << "\nBackupMailSecurity=starttls\n";
    // The service inherits it, and takes it out of its environment as it reads it.
    setVariable("QELT_BACKUP_MAIL_PASSWORD", kBackupPassword);
    ASSERT_EQ(mail.command("refuse-login on").rfind("OK", 0), 0u);
    ASSERT_EQ(command({"stock", "add", "1ycs", "1.00"}, "KEY-A\n").status, 0);

    auto service = startService();
    EXPECT_TRUE(service->logHas("备用邮箱：shipper@backup.test"));
    const std::string trade = pay("1.00", "转账-1ycs|222222");
    ASSERT_TRUE(service->waitForLog("发货邮件已发送：222222@qq.sandbox.test"));
    const std::vector<std::string> sent = backup.lines("MAIL ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("MAIL shipper@backup.test 222222@qq.sandbox.test " + trade, 0), 0u)
        << sent[0];
    EXPECT_TRUE(mails().empty());
    EXPECT_TRUE(service->logHas("发货邮箱改为备用邮箱 shipper@backup.test（主邮箱未能发出："));
    const CommandRun status = command({"status"});
    EXPECT_NE(status.out.find("发货邮箱：备用邮箱 shipper@backup.test"), std::string::npos)
        << status.out;
    for (const std::string& line : service->log())
        EXPECT_EQ(line.find(kBackupPassword), std::string::npos) << line;
}

}  // namespace
}  // namespace qelt::test
