// The shop's state and the tray on the whole road: the real worker's reports reach the lines
// and the tray; the window hidden in the tray goes on delivering, the seller's choice is saved
// in qelt.ini, and "退出" in the tray's menu ends it as a close does.
#include <QAction>
#include <QCheckBox>
#include <QLabel>

#include "platform/base/codepage.h"
#include "shell/health_status_line.h"
#include "shell/settings_saver.h"
#include "shell/window_health.h"
#include "tests/shell/recording_tray.h"
#include "tests/shell/road_fixture.h"
#include "web/web_request.h"

namespace qelt::test {
namespace {

class RoadTrayTest : public RoadTest {
  protected:
    // The program ends before the tray it shows in: its last reports still reach the tray.
    ~RoadTrayTest() override { app.reset(); }

    RecordingTray tray;
};

TEST_F(RoadTrayTest, ASignOutTurnsTheLinesAndTheTrayAndASignInBringsThemBack) {
    MainWindow& window = open();
    const auto pageLine = [&] { return window.HealthView().PageLine()->Text()->text(); };
    EXPECT_TRUE(pageLine().startsWith(QStringLiteral("状态：未监控")));
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return pageLine().contains(QStringLiteral("上次扫描")); }));
    EXPECT_TRUE(pageLine().startsWith(QStringLiteral("状态：正常")));
    EXPECT_TRUE(tray.notes.empty());

    ASSERT_EQ(web.command("signout"), "OK signout");
    ASSERT_TRUE(waitUntil([&] { return pageLine().startsWith(QStringLiteral("状态：未登录")); }));
    EXPECT_TRUE(window.HealthView().BarLine()->Text()->text().contains(QStringLiteral("未登录")));
    EXPECT_TRUE(tray.toolTip.contains(QStringLiteral("未登录")));
    ASSERT_EQ(tray.notes.size(), 1u);
    EXPECT_TRUE(tray.notes[0].warning);
    // And the seller's own mailbox hears of it.
    const auto alerts = [&] {
        int count = 0;
        for (const std::string& line : mail.lines("MAIL "))
            count += line.find(" " + kSellerMailbox + " ") != std::string::npos;
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return alerts() >= 1; }));

    // Signed in again as in the login browser: the next scan reads the page.
    FetchPage(settings.Value("SignInPageAddress") + "&auto=1");
    ASSERT_TRUE(waitUntil([&] { return pageLine().startsWith(QStringLiteral("状态：正常")); }));
    EXPECT_EQ(tray.notes.size(), 1u);
}

TEST_F(RoadTrayTest, HiddenInTheTrayItDeliversAndQuitEndsMonitoring) {
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    window.CloseToTrayBox()->setChecked(true);
    app->Saver().Flush();
    EXPECT_NE(bytesToText(readFile(temp.path() + "/data/qelt.ini")).find("CloseToTray=1"),
              std::string::npos);
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));

    window.close();
    EXPECT_FALSE(window.isVisible());
    const std::string trade = pay("0.01", "转账-1fcs|111");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails()[0][3], trade);

    tray.action(QStringLiteral("菜单_退出"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return window.IsClosing(); }));
    // The close's steps ran: monitoring stopped, no scan after it.
    const int scans = fetches();
    app.reset();
    EXPECT_EQ(fetches(), scans);
}

}  // namespace
}  // namespace qelt::test
