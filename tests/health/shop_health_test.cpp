#include "health/shop_health.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "health/health_history.h"
#include "platform/base/codepage.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

namespace qelt {
namespace {

std::vector<ShopState> statesOf(const std::vector<HealthReport>& reports) {
    std::vector<ShopState> states;
    for (const HealthReport& report : reports)
        states.push_back(report.state);
    return states;
}

TEST(ShopHealth, TheStateFollowsWhatTheWorkerSawAndEachChangeIsToldOnce) {
    ShopHealth health;
    std::vector<ShopState> told;
    health.OnChange([&](const HealthReport& report) { told.push_back(report.state); });
    using S = ShopState;
    const Text refused = GBK("535 登录被拒绝");
    const Text reading = GBK("正在读取交易记录");
    struct Step {
        std::function<void()> input;
        ShopState state;
        Text detail;
    } steps[] = {
        // Nothing read yet: not open, whatever comes next.
        {[&] { health.MonitoringStarted(GBK("seller@example.com")); }, S::Idle, reading},
        {[&] { health.ScanRead(); }, S::Normal, {}},
        // Two failures in a row are a hiccup; the third is a network error with its reason.
        {[&] { health.ScanFailed("a"); }, S::Normal, {}},
        {[&] { health.ScanFailed("b"); }, S::Normal, {}},
        {[&] { health.ScanFailed("c"); }, S::NetworkError, "c"},
        {[&] { health.ScanFailed("d"); }, S::NetworkError, "d"},
        {[&] { health.ScanRead(); }, S::Normal, {}},
        // A read in between starts the count again.
        {[&] { health.ScanFailed("e"); }, S::Normal, {}},
        {[&] { health.ScanRead(); }, S::Normal, {}},
        {[&] { health.ScanFailed("f"); }, S::Normal, {}},
        {[&] { health.ScanFailed("g"); }, S::Normal, {}},
        {[&] { health.MailFailed(refused); }, S::MailFailing, refused},
        // No record page read: that comes first, and the mail's trouble shows again after.
        {[&] { health.ScanSignedOut("signin"); }, S::SignedOut, "signin"},
        {[&] { health.ScanRead(); }, S::MailFailing, refused},
        {[&] { health.ScanPageChanged("changed"); }, S::PageChanged, "changed"},
        {[&] { health.MailWorked(); }, S::PageChanged, "changed"},
        {[&] { health.ScanRead(); }, S::Normal, {}},
        {[&] { health.MonitoringStopped(); }, S::Idle, {}},
        // A failure counted before the stop does not count after the next start; the network
        // down from the start is never shown as open.
        {[&] { health.ScanFailed("h"); }, S::Idle, {}},
        {[&] { health.MonitoringStarted(); }, S::Idle, reading},
        {[&] { health.ScanFailed("i"); }, S::Idle, reading},
        {[&] { health.ScanFailed("j"); }, S::Idle, reading},
        {[&] { health.ScanFailed("k"); }, S::NetworkError, "k"},
        // A mail's reason of several lines is shown on one.
        {[&] { health.ScanRead(); }, S::Normal, {}},
        {[&] { health.MailFailed("535-5.7.8 refused\r\n535 5.7.8 locked\n"); }, S::MailFailing,
         "535-5.7.8 refused 535 5.7.8 locked "},
    };
    int i = 0;
    for (const Step& step : steps) {
        step.input();
        EXPECT_EQ(health.Now().state, step.state) << "step " << i;
        EXPECT_EQ(health.Now().detail, step.detail) << "step " << i;
        ++i;
    }
    const std::vector<ShopState> changes = {
        S::Normal,      S::NetworkError, S::Normal, S::MailFailing,  S::SignedOut, S::MailFailing,
        S::PageChanged, S::Normal,       S::Idle,   S::NetworkError, S::Normal,    S::MailFailing};
    EXPECT_EQ(told, changes);
    EXPECT_EQ(statesOf(health.History()), changes);
    EXPECT_EQ(health.SellerMailbox(), GBK("seller@example.com"));
    EXPECT_FALSE(health.Now().since.empty());
}

TEST(ShopHealth, EachScanReportsItsTime) {
    ShopHealth health;
    int reports = 0;
    health.OnReport([&](const HealthReport&) { ++reports; });
    health.MonitoringStarted();
    EXPECT_TRUE(health.Now().lastScan.empty());
    health.ScanRead();
    health.ScanRead();
    EXPECT_EQ(reports, 3);
    EXPECT_FALSE(health.Now().lastScan.empty());
}

TEST(ShopHealth, ChangesFromTwoThreadsAreToldInTheOrderTheyWereMade) {
    ShopHealth health;
    health.MonitoringStarted();
    health.ScanRead();
    // A refused mail login from the window's thread is being told when the worker's next scan
    // finds the sign-in page: the second change must not overtake the first.
    std::future<void> other;
    health.OnChange([&](const HealthReport& report) {
        if (report.state != ShopState::MailFailing) return;
        other = std::async(std::launch::async, [&] { health.ScanSignedOut("x"); });
        // Done at once if it overtakes; the wait is only how long it is given to.
        other.wait_for(std::chrono::milliseconds(200));
    });
    std::vector<ShopState> told;
    health.OnChange([&](const HealthReport& report) { told.push_back(report.state); });
    health.MailFailed("535 refused");
    other.wait();
    EXPECT_EQ(told, (std::vector<ShopState>{ShopState::MailFailing, ShopState::SignedOut}));
    EXPECT_EQ(
        statesOf(health.History()),
        (std::vector<ShopState>{ShopState::Normal, ShopState::MailFailing, ShopState::SignedOut}));
}

TEST(ShopHealth, StockIsLowOncePerCrossingOfTheThreshold) {
    ShopHealth health;
    health.SetStockLowThreshold(3);
    std::vector<std::pair<int, int>> low;  // left, threshold
    health.OnStockLow([&](const StockLowEvent& event) {
        EXPECT_EQ(event.identifier, "1fcs");
        low.emplace_back(event.left, event.threshold);
    });
    // Sold down from 5 to 0, restocked to 6 and sold to 3 again; a stock that starts low
    // (2 after the sale) stays quiet.
    for (int left : {4, 3, 2, 1, 0, 5, 4, 3, 2})
        health.StockLeft("1fcs", left);
    using Low = std::vector<std::pair<int, int>>;
    EXPECT_EQ(low, (Low{{3, 3}, {3, 3}}));
    // A threshold of 0 tells of the last key sold.
    health.SetStockLowThreshold(0);
    health.StockLeft("1fcs", 0);
    EXPECT_EQ(low, (Low{{3, 3}, {3, 3}, {0, 0}}));
}

TEST(ShopHealth, TheHistorySurvivesARestartInAFileForItsOwnerAlone) {
    test::TempFolder folder;
    const Text changed = GBK("页面显示共 3 条记录");
    {
        ShopHealth health(folder.path());
        health.MonitoringStarted();
        health.ScanSignedOut(GBK("登录页面"));
        health.ScanRead();
        health.ScanPageChanged(changed);
        health.Flush();
        EXPECT_TRUE(health.HistoryProblem().empty()) << health.HistoryProblem();
        // Killed while monitoring: no stop is reported.
    }
    EXPECT_EQ(test::modeOf(folder.file("health.db")), 0600u);

    using S = ShopState;
    ShopHealth again(folder.path());
    const std::vector<HealthReport> history = again.History();
    EXPECT_EQ(statesOf(history),
              (std::vector<S>{S::SignedOut, S::Normal, S::PageChanged, S::Idle}));
    EXPECT_EQ(history[0].detail, GBK("登录页面"));
    EXPECT_EQ(history[2].detail, changed);
    EXPECT_FALSE(history[2].since.empty());
    EXPECT_EQ(history.back().detail, GBK("程序已重新启动"));
    EXPECT_EQ(again.Now().state, S::Idle);
    again.Flush();
    EXPECT_EQ(statesOf(ShopHealth(folder.path()).History()).size(), 4u);
}

TEST(ShopHealth, TheHistoryKeepsItsNewestChangesOnly) {
    test::TempFolder folder;
    {
        HealthHistory history(folder.file("h.db"), 3);
        for (int i = 0; i < 5; ++i)
            history.Append({ShopState::Normal, toText(i), {}, {}});
        history.Flush();
    }
    HealthHistory history(folder.file("h.db"), 3);
    std::vector<Text> details;
    for (const HealthReport& report : history.Loaded())
        details.push_back(report.detail);
    EXPECT_EQ(details, (std::vector<Text>{"2", "3", "4"}));
}

TEST(ShopHealth, AHistoryOverAMissingDataFolderMakesItForItsOwnerAlone) {
    test::TempFolder folder;
    const std::string data = folder.file("new/data");
    {
        ShopHealth health(data);
        health.MonitoringStarted();
        health.ScanRead();
        health.Flush();
        EXPECT_TRUE(health.HistoryProblem().empty()) << health.HistoryProblem();
    }
    EXPECT_EQ(test::modeOf(data), 0700u);
    EXPECT_EQ(statesOf(ShopHealth(data).History()).front(), ShopState::Normal);
}

TEST(ShopHealth, AHistoryItCannotReadIsToldAndLeftAloneWhileTheStateStillWorks) {
    test::TempFolder folder;
    std::vector<std::string> ways = test::UnreadableFile::Ways();
    ways.push_back("not_a_database");
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        const std::string path = folder.file("health.db");
        const std::string content(4096, 'x');
        std::optional<test::UnreadableFile> unreadable;
        if (way == "not_a_database") {
            std::ofstream(path, std::ios::binary) << content;
        } else {
            unreadable.emplace(path, way, content);
            if (!unreadable->Ready()) continue;
        }
        {
            ShopHealth health(folder.path());
            EXPECT_FALSE(health.HistoryProblem().empty());
            health.MonitoringStarted();
            health.ScanSignedOut("x");
            EXPECT_EQ(health.Now().state, ShopState::SignedOut);
            EXPECT_EQ(health.History().size(), 1u);
            health.Flush();
        }
        if (unreadable) {
            unreadable->StopActingAsNobody();
            EXPECT_TRUE(unreadable->Untouched());
            unreadable.reset();
        } else {
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
        }
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace qelt
