#include "alerts/alert_mail.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "platform/base/codepage.h"
#include "settings/settings.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

struct SentMail {
    Text subject;
    Text body;
    Text recipient;
    Text sender;
};

class RecordingMail : public MailSender {
  public:
    MailResult Send(const Text& subject, const Text& body, const Text& recipient,
                    const Text& sender) override {
        std::lock_guard lock(mutex);
        mails.push_back({subject, body, recipient, sender});
        return result;
    }
    std::vector<Text> subjects() {
        std::lock_guard lock(mutex);
        std::vector<Text> texts;
        for (const SentMail& mail : mails)
            texts.push_back(mail.subject);
        return texts;
    }
    std::mutex mutex;
    std::vector<SentMail> mails;
    MailResult result;
};

bool holds(const Text& text, const char* part) {
    return text.find(platform::utf8ToGbk(part)) != Text::npos;
}

// A shop monitoring for the seller's mailbox, its alerts on a clock the test moves, and the
// changes the steps below make.
class AlertSteps : public testing::Test {
  protected:
    AlertSteps() { health.MonitoringStarted(GBK("seller@example.com")); }
    ShopHealth health;
    RecordingMail mail;
    std::chrono::steady_clock::time_point now{};
    AlertMail alerts{health, mail, {}, [this] { return now; }};
    const Text signedOut = StateAlertSubject({ShopState::SignedOut, {}, {}, {}});
    const Text network = StateAlertSubject({ShopState::NetworkError, {}, {}, {}});
    const Text back = RecoveryAlertSubject();
    const std::function<void()> signOut = [this] {
        health.ScanSignedOut(GBK("交易记录页面答复了登录页面"));
    };
    const std::function<void()> failThrice = [this] {
        for (int i = 0; i < kNetworkFailuresForError; ++i)
            health.ScanFailed(GBK("无法连接服务器"));
    };

    // An input, and every mail the seller has had once the alerts have sent what it asks.
    struct Step {
        std::function<void()> input;
        std::vector<Text> mailed;
    };
    void run(const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i].input();
            alerts.Flush();
            EXPECT_EQ(mail.subjects(), steps[i].mailed) << "step " << i;
        }
    }
};

TEST_F(AlertSteps, OnePerChangeAndOnRecoveryNeverTwicePerStateWithinAnHour) {
    const std::vector<Step> steps = {
        {signOut, {signedOut}},
        {[&] { health.ScanRead(); }, {signedOut, back}},
        // Within the hour: the same state again is held back; over before the hour is up, it
        // is never mailed, nor a recovery from it: the mailbox's last word was right.
        {signOut, {signedOut, back}},
        {[&] { health.ScanRead(); }, {signedOut, back}},
        // Another state is news; its recovery comes within the hour of the last one.
        {failThrice, {signedOut, back, network}},
        {[&] { health.ScanRead(); }, {signedOut, back, network}},
        {[&] { now += kAlertInterval; }, {signedOut, back, network}},
        {signOut, {signedOut, back, network, signedOut}},
        // The seller's own stop is no alarm, and a start after it no recovery.
        {[&] { health.MonitoringStopped(); }, {signedOut, back, network, signedOut}},
        {[&] { health.MonitoringStarted(); }, {signedOut, back, network, signedOut}},
        {[&] { health.ScanRead(); }, {signedOut, back, network, signedOut}},
        {[&] { now += kAlertInterval; }, {signedOut, back, network, signedOut}},
        {signOut, {signedOut, back, network, signedOut, signedOut}},
        {[&] { health.ScanRead(); }, {signedOut, back, network, signedOut, signedOut, back}},
    };
    run(steps);
    for (const SentMail& sent : mail.mails) {
        EXPECT_EQ(sent.recipient, GBK("seller@example.com"));
        EXPECT_EQ(sent.sender, GBK("seller@example.com"));
    }
    EXPECT_TRUE(holds(mail.mails[0].body, "交易记录页面答复了登录页面"));
    EXPECT_TRUE(holds(mail.mails[0].body, "重新登录"));
    EXPECT_EQ(alerts.Sent(), 6);
}

TEST_F(AlertSteps, TheMailboxsLastWordIsTheShopsStateAndTheFailingMailIsNeverUsedForIt) {
    const std::vector<Step> steps = {
        {[&] { health.ScanRead(); }, {}},
        // 邮箱异常 would go through the account that fails: the window shows it, no mail.
        {[&] { health.MailFailed(GBK("535 登录被拒绝")); }, {}},
        {[&] { health.MailWorked(); }, {}},
        {signOut, {signedOut}},
        {[&] { health.ScanRead(); }, {signedOut, back}},
        // Down again within the hour: held back, and mailed by the first scan once the hour
        // is up, since the shop is still down; the scans after it mail nothing more.
        {signOut, {signedOut, back}},
        {[&] { now += std::chrono::minutes(30); }, {signedOut, back}},
        {signOut, {signedOut, back}},
        {[&] { now += std::chrono::minutes(30); }, {signedOut, back}},
        {signOut, {signedOut, back, signedOut}},
        {signOut, {signedOut, back, signedOut}},
        {[&] { health.ScanRead(); }, {signedOut, back, signedOut, back}},
        // The recovery held back likewise, and mailed by the first scan once due.
        {failThrice, {signedOut, back, signedOut, back, network}},
        {[&] { health.ScanRead(); }, {signedOut, back, signedOut, back, network}},
        {[&] { now += kAlertInterval; }, {signedOut, back, signedOut, back, network}},
        {[&] { health.ScanRead(); }, {signedOut, back, signedOut, back, network, back}},
    };
    run(steps);
}

TEST(AlertMail, ARestartWithinTheHourDoesNotMailAChangeAgain) {
    test::TempFolder folder;
    {
        ShopHealth health(folder.path());
        RecordingMail mail;
        AlertMail alerts(health, mail, {});
        health.MonitoringStarted(GBK("seller@example.com"));
        health.ScanSignedOut("x");
        alerts.Flush();
        EXPECT_EQ(mail.mails.size(), 1u);
        health.Flush();
    }
    ShopHealth health(folder.path());
    RecordingMail mail;
    std::chrono::steady_clock::time_point now{};
    AlertMail alerts(health, mail, {}, [&] { return now; });
    health.MonitoringStarted(GBK("seller@example.com"));
    health.ScanSignedOut("x");
    alerts.Flush();
    EXPECT_TRUE(mail.mails.empty());
    // Still signed out when the hour is up: mailed then.
    now += kAlertInterval;
    health.ScanSignedOut("x");
    alerts.Flush();
    EXPECT_EQ(mail.subjects(),
              std::vector<Text>{StateAlertSubject({ShopState::SignedOut, {}, {}, {}})});
}

// A mail that never ends until told: the network down at the window's close.
class HangingMail : public MailSender {
  public:
    HangingMail(std::promise<void>& started, std::shared_future<void> release,
                std::promise<void>& ended)
        : started_(started), release_(std::move(release)), ended_(ended) {}
    ~HangingMail() override { ended_.set_value(); }
    MailResult Send(const Text&, const Text&, const Text&, const Text&) override {
        started_.set_value();
        release_.wait();
        return {};
    }

  private:
    std::promise<void>& started_;
    std::shared_future<void> release_;
    std::promise<void>& ended_;
};

TEST(AlertMail, ItsEndLeavesAMailUnderWayToFinishAlone) {
    std::promise<void> started;
    std::promise<void> release;
    std::promise<void> ended;
    auto health = std::make_unique<ShopHealth>();
    auto alerts = std::make_unique<AlertMail>(
        *health, std::make_shared<HangingMail>(started, release.get_future().share(), ended),
        AlertSettings{});
    health->MonitoringStarted(GBK("seller@example.com"));
    health->ScanSignedOut("x");
    started.get_future().wait();
    auto end = std::async(std::launch::async, [&] { alerts.reset(); });
    const bool returned = end.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the end waited for the mail";
    // The health and the alerts are gone; the mail finishes with nothing left to touch.
    if (returned) health.reset();
    release.set_value();
    ended.get_future().wait();
}

TEST(AlertMail, StockLowAndSaleNoticesGoToTheAddressInTheSettings) {
    Settings settings = Settings::Defaults();
    EXPECT_EQ(AlertSettings::From(settings).stockLowThreshold, 3);
    EXPECT_FALSE(AlertSettings::From(settings).saleNotice);
    EXPECT_TRUE(AlertSettings::From(settings).address.empty());
    for (const bool notice : {false, true}) {
        SCOPED_TRACE(notice);
        settings.Set("AlertMailAddress", " boss@example.org ");
        settings.Set("StockLowThreshold", "2");
        settings.Set("SaleNotice", notice ? "1" : "0");
        ShopHealth health;
        RecordingMail mail;
        AlertMail alerts(health, mail, AlertSettings::From(settings));
        health.MonitoringStarted(GBK("seller@example.com"));
        health.StockLeft("1fcs", 3);
        health.StockLeft("1fcs", 2);
        health.Sold({"1fcs", "2026122011001004000000000007", "135792468", "0.01", "t"});
        alerts.Flush();
        ASSERT_EQ(mail.mails.size(), notice ? 2u : 1u);
        EXPECT_EQ(mail.mails[0].recipient, "boss@example.org");
        EXPECT_TRUE(holds(mail.mails[0].subject, "库存不足：1fcs 仅剩 2 个"));
        if (notice) {
            EXPECT_TRUE(holds(mail.mails[1].subject, "售出：1fcs 0.01元"));
            EXPECT_NE(mail.mails[1].body.find("2026122011001004000000000007"), Text::npos);
            EXPECT_NE(mail.mails[1].body.find("135792468"), Text::npos);
        }
    }
}

TEST(AlertMail, AFailedAlertIsKeptAsItsErrorAndLeavesTheStateAlone) {
    ShopHealth health;
    RecordingMail mail;
    mail.result = {MailOutcome::Refused, GBK("登录失败")};
    AlertMail alerts(health, mail, {});
    // No mailbox known yet: nothing to send to.
    health.MonitoringStarted();
    health.ScanPageChanged("x");
    alerts.Flush();
    EXPECT_TRUE(mail.mails.empty());
    EXPECT_EQ(alerts.Tried(), 1);
    EXPECT_FALSE(alerts.LastError().empty());
    health.MonitoringStopped();
    health.MonitoringStarted(GBK("seller@example.com"));
    health.ScanSignedOut("y");
    alerts.Flush();
    EXPECT_EQ(mail.mails.size(), 1u);
    EXPECT_EQ(alerts.LastError(), GBK("登录失败"));
    // An alert that could not go out is no mail failure of the shop's deliveries.
    EXPECT_EQ(health.Now().state, ShopState::SignedOut);
}

}  // namespace
}  // namespace qelt
