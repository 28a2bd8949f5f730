// The mail server set in the window: a change made while monitoring runs carries the next
// delivery to the new server without a stop and start, and is kept in qelt.ini.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "platform/base/codepage.h"
#include "shell/mail_account_group.h"
#include "shell/settings_saver.h"
#include "tests/shell/road_fixture.h"

namespace qelt::test {
namespace {

class MailServerRoad : public RoadTest {
  protected:
    // As the seller does it: the port typed over, Enter, then the security chosen.
    void chooseServer(int port, const char* security) {
        MailAccountGroup* group = app->Window().MailServerGroup();
        QLineEdit* portBox = group->PortBox();
        portBox->selectAll();
        QTest::keyClicks(portBox, QString::number(port));
        QTest::keyClick(portBox, Qt::Key_Return);
        QComboBox* box = group->SecurityBox();
        const int index = box->findData(QString::fromLatin1(security));
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    std::string iniFile() const { return bytesToText(readFile(temp.path() + "/data/qelt.ini")); }
};

TEST_F(MailServerRoad, AChangeWhileMonitoringCarriesTheNextMailToTheNewServer) {
    std::filesystem::create_directories(temp.path() + "/mail2");
    // The same sandbox account behind a second sink, TLS from the first byte.
    Peer second("tools/sandbox/mail_sink.py",
                {"--password", "pw-road", "--mail-dir", temp.path() + "/mail2", "--cert-dir", certs,
                 "--implicit-tls"});
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    pay("0.01", "转账-1fcs|111");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));
    ASSERT_EQ(mails().size(), 1u);

    chooseServer(second.port(), "tls");
    pay("0.01", "转账-1fcs|222");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(2); }));
    EXPECT_EQ(second.lines("MAIL ").size(), 1u);
    EXPECT_EQ(mails().size(), 1u);
    EXPECT_FALSE(window.MonitoringButton()->isHidden());  // never stopped

    app->Saver().Flush();
    const std::string ini = iniFile();
    EXPECT_NE(ini.find("MailServer=127.0.0.1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MailPort=" + std::to_string(second.port()) + "\n"), std::string::npos);
    EXPECT_NE(ini.find("MailSecurity=tls\n"), std::string::npos);
    EXPECT_EQ(ini.find("pw-road"), std::string::npos);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(MailServerRoad, ASaveThatFailsIsToldWithItsReasonAndTheChangeStillHolds) {
    // A qelt.ini that cannot be read is not written over (and was named at the start).
    std::filesystem::create_directories(temp.path() + "/data/qelt.ini");
    MainWindow& window = open();
    const std::size_t atStart = boxes.Shown().size();
    chooseServer(mail.port() + 1, "starttls");
    ASSERT_TRUE(waitUntil([&] { return boxes.Shown().size() > atStart; }));
    const Text shown = boxes.Shown()[atStart].text;
    const Text first = GBK("无法把设置保存到qelt.ini：");
    ASSERT_EQ(shown.rfind(first, 0), 0u) << platform::gbkToUtf8(shown);
    EXPECT_GT(shown.find("\r\n"), first.size());  // a reason before the next line
    EXPECT_EQ(boxes.Shown()[atStart].style, platform::kMessageError);
    EXPECT_EQ(window.MailServer().port, mail.port() + 1);
}

}  // namespace
}  // namespace qelt::test
