// A second mail account behind the first, against two real SMTP peers: a delivery the first
// certainly did not send goes out through the second, from the second's address, and the
// shop's state names the account in use; one the first may have sent is never sent again and
// stays the seller's to settle; an hour later the first carries the mails again.
#include <gtest/gtest.h>

#include <memory>

#include "commands/folder_commands.h"
#include "delivery/deliver_record.h"
#include "delivery/delivery_health.h"
#include "health/shop_health.h"
#include "mail/mail_failover.h"
#include "mail/smtp_session.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "tests/mail/smtp_peer.h"
#include "tests/monitor/list_host.h"
#include "unserved/unserved_rows.h"

namespace qelt {
namespace {

using test::PythonServer;

// The second account: the one the aiosmtpd peer takes.
const Text kBackupAddress = test::kPeerUser;

std::shared_ptr<MailSender> accountAt(SmtpSession& session, int port, const Text& password) {
    return std::make_shared<LoggingInMail>(
        session, "", test::kPeerUser, SecretText(password),
        MailServerSettings{"127.0.0.1", port, MailSecurity::None, ""});
}

struct Shop {
    explicit Shop(int backupPort,
                  std::chrono::steady_clock::duration retryAfter = kFirstAccountRetryAfter)
        : choice(std::make_shared<MailAccountChoice>("first@shop.test", kBackupAddress, retryAfter,
                                                     [this] { return now; })),
          backup(accountAt(backupSession, backupPort, test::kPeerPassword)) {
        host.account = "first";
        host.provider = "@shop.test";
        ReportMailAccounts(*choice, health);
        // A shop that reads its record page: what a mail does to the state shows.
        health.MonitoringStarted();
        health.ScanRead();
        for (int i = 0; i < 3; ++i)
            host.addProduct("1fcs", "key" + toText(i + 1), "0.01");
    }
    DeliveryEnd deliver(MailSender& first, const char* trade) {
        FailoverMail mail(std::shared_ptr<MailSender>(&first, [](MailSender*) {}), backup,
                          kBackupAddress, choice);
        DeliveryContext context{host, mail, "@qq.com", nullptr, &health};
        return DeliverRecord({trade, "2026.12.20 10:00", "a-1fcs|12345", "0.01"}, kNoRow, context);
    }
    Text unservedReason(const char* trade) {
        const int row = host.unserved.FindRow(UnservedColumn::TradeNumber, trade);
        return row < 0 ? Text("(none)") : Text(host.unserved.ReadCell(row, UnservedColumn::Reason));
    }

    std::chrono::steady_clock::time_point now{};
    test::ListHost host;
    ShopHealth health;
    std::shared_ptr<MailAccountChoice> choice;
    SmtpSession backupSession;
    std::shared_ptr<MailSender> backup;
};

struct FirstCase {
    const char* name;
    const char* script;  // nullptr: the aiosmtpd peer
    std::vector<std::string> args;
    const char* password;
    DeliveryEnd end;
};

void PrintTo(const FirstCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstAccountTest : public testing::TestWithParam<FirstCase> {};

TEST_P(FirstAccountTest, OnlyAMailTheFirstCertainlyDidNotSendGoesThroughTheSecond) {
    const FirstCase& c = GetParam();
    PythonServer second("tests/mail/smtp_server.py", {"--auth-in-clear"});
    PythonServer first(c.script ? c.script : "tests/mail/smtp_server.py", c.args);
    Shop shop(second.port());
    SmtpSession firstSession;
    const auto firstMail = accountAt(firstSession, first.port(), c.password);

    EXPECT_EQ(shop.deliver(*firstMail, "T1"), c.end);
    const test::PeerReport backupSaw = test::collectReport(second);
    const HealthReport health = shop.health.Now();
    const std::string status = HealthLines(health);
    if (c.end == DeliveryEnd::Sent) {
        ASSERT_EQ(backupSaw.mails.size(), 1u);
        EXPECT_NE(backupSaw.mails[0].at("from").find(kBackupAddress), std::string::npos);
        EXPECT_EQ(backupSaw.mails[0].at("rcpt_tos"), "12345@qq.com");
        EXPECT_EQ(shop.host.Ledger().Find("T1"), TradeMail::Sent);
        EXPECT_EQ(shop.choice->Now().role, MailAccountRole::Backup);
        EXPECT_TRUE(health.backupMailInUse);
        EXPECT_EQ(health.state, ShopState::Normal);
        EXPECT_NE(status.find("发货邮箱：备用邮箱 seller@example.com（主邮箱未能发出："),
                  std::string::npos)
            << status;
    } else {
        // Perhaps in the buyer's mailbox: the second account is not even asked.
        EXPECT_EQ(backupSaw.count("CONNECT"), 0);
        EXPECT_TRUE(backupSaw.mails.empty());
        EXPECT_EQ(shop.host.Ledger().Find("T1"), TradeMail::Unknown);
        EXPECT_EQ(shop.unservedReason("T1"), UnservedReasonText(UnservedReason::MayHaveGoneOut));
        EXPECT_EQ(shop.choice->Now().role, MailAccountRole::First);
        EXPECT_FALSE(health.backupMailInUse);
        EXPECT_NE(status.find("发货邮箱：主邮箱 first@shop.test"), std::string::npos) << status;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstAccountTest,
    testing::Values(
        FirstCase{"login refused", nullptr, {"--auth-in-clear"}, "wrong", DeliveryEnd::Sent},
        FirstCase{"recipient refused",
                  "tests/mail/smtp_script_server.py",
                  {"refused-with-text"},
                  "pa55word",
                  DeliveryEnd::Sent},
        // A provider's filter refusing the mail: the server clearly did not take it.
        FirstCase{"refused at the end of data",
                  "tests/mail/smtp_script_server.py",
                  {"refused-end-of-data"},
                  "pa55word",
                  DeliveryEnd::Sent},
        FirstCase{"connection lost after the end of data",
                  "tests/mail/smtp_script_server.py",
                  {"closed-after-data"},
                  "pa55word",
                  DeliveryEnd::Unknown},
        FirstCase{"garbled answer to the end of data",
                  "tests/mail/smtp_script_server.py",
                  {"garbage-end-of-data"},
                  "pa55word",
                  DeliveryEnd::Unknown}));

// Nothing listens where the first account's server should be: its mails go through the second.
TEST(MailFailover, AFirstServerThatRefusesTheConnectionLeavesTheMailsToTheSecond) {
    PythonServer second("tests/mail/smtp_server.py", {"--auth-in-clear"});
    Shop shop(second.port());
    SmtpSession firstSession;
    // Port 1 on the loopback: nothing of a test machine listens there.
    const auto firstMail = accountAt(firstSession, 1, test::kPeerPassword);
    EXPECT_EQ(shop.deliver(*firstMail, "T1"), DeliveryEnd::Sent);
    EXPECT_EQ(shop.deliver(*firstMail, "T2"), DeliveryEnd::Sent);
    EXPECT_EQ(test::collectReport(second).mails.size(), 2u);
    EXPECT_EQ(shop.choice->Now().role, MailAccountRole::Backup);
}

// The second carries the mails for the hour after the switch, not asking the first; then the
// first is tried again, and carries them once it sends.
TEST(MailFailover, TheFirstAccountIsTriedAgainAfterTheQuietHour) {
    PythonServer second("tests/mail/smtp_server.py", {"--auth-in-clear"});
    // Refuses the first mail's end of data only.
    PythonServer first("tests/mail/smtp_script_server.py", {"refused-end-of-data"});
    Shop shop(second.port());
    SmtpSession firstSession;
    const auto firstMail = accountAt(firstSession, first.port(), test::kPeerPassword);

    EXPECT_EQ(shop.deliver(*firstMail, "T1"), DeliveryEnd::Sent);
    shop.now += kFirstAccountRetryAfter - std::chrono::seconds(1);
    EXPECT_EQ(shop.deliver(*firstMail, "T2"), DeliveryEnd::Sent);
    EXPECT_EQ(test::collectReport(first).count("GOT 1 DATA"), 1);
    EXPECT_EQ(test::collectReport(second).mails.size(), 2u);
    EXPECT_TRUE(shop.health.Now().backupMailInUse);

    shop.now += std::chrono::seconds(1);
    EXPECT_EQ(shop.deliver(*firstMail, "T3"), DeliveryEnd::Sent);
    EXPECT_EQ(test::collectReport(first).count("GOT 1 DATA"), 1);
    EXPECT_TRUE(test::collectReport(second).mails.empty());
    EXPECT_EQ(shop.choice->Now().role, MailAccountRole::First);
    const HealthReport health = shop.health.Now();
    EXPECT_FALSE(health.backupMailInUse);
    EXPECT_EQ(health.mailAccount, GBK("主邮箱 first@shop.test"));
    EXPECT_EQ(shop.host.products.RowCount(), 0);
}

}  // namespace
}  // namespace qelt
