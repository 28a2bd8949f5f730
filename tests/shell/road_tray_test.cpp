// Closing to the tray on the whole road: the window hidden in the tray goes on delivering, the
// seller's choice is saved in qelt.ini, and "退出" in the tray's menu ends it as a close does.
#include <QAction>
#include <QCheckBox>

#include "platform/base/codepage.h"
#include "records/record_file.h"
#include "shell/settings_saver.h"
#include "tests/shell/recording_tray.h"
#include "tests/shell/road_fixture.h"

namespace qelt::test {
namespace {

class RoadTrayTest : public RoadTest {
  protected:
    RecordingTray tray;
};

TEST_F(RoadTrayTest, HiddenInTheTrayItDeliversAndQuitWritesTheLists) {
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
    EXPECT_NE(recordFile(SoldRecordFileName()).find(trade), std::string::npos);
    app.reset();
    EXPECT_EQ(fetches(), scans);
}

}  // namespace
}  // namespace qelt::test
