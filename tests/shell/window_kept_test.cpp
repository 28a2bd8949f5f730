// What the seller sets in the window outlasts a restart: the mail account and provider, the
// separator and the memo mode in qelt.ini, the password in the keyring only (and only when
// asked), the start at login as an autostart entry, the unattended settings of "挂机设置".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "platform/qt/keyring.h"
#include "platform/qt/message_box_recorder.h"
#include "platform/qt/qt_text.h"
#include "shell/application.h"
#include "shell/autostart_entry.h"
#include "shell/mail_account_group.h"
#include "shell/main_window.h"
#include "shell/monitor_page.h"
#include "shell/monitor_switch.h"
#include "shell/settings_saver.h"
#include "shell/unattended_dialog.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {
namespace {

// The desktop's keyring needs a secret service on the session bus; this one keeps the
// passwords in memory, shared across the restarts of one test, and can be made to refuse.
struct MemoryKeyring final : platform::Keyring {
    std::map<Text, Text>& kept;
    bool refuse = false;
    explicit MemoryKeyring(std::map<Text, Text>& k) : kept(k) {}
    std::optional<Text> Read(const Text& account) override {
        auto it = kept.find(account);
        return it == kept.end() ? std::nullopt : std::optional<Text>(it->second);
    }
    platform::KeyringResult Store(const Text& account, const Text& password) override {
        if (refuse) return {false, GBK("没有密钥环服务")};
        kept[account] = password;
        return {true, {}};
    }
    platform::KeyringResult Forget(const Text& account) override {
        kept.erase(account);
        return {true, {}};
    }
    Text Where() const override { return GBK("测试密钥环"); }
};

class KeptAcrossRestarts : public testing::Test {
  protected:
    KeptAcrossRestarts() {
        // The autostart entry goes to the test's own folder, never the machine's.
        setenv("XDG_CONFIG_HOME", (temp.path() + "/config").c_str(), 1);
        std::filesystem::create_directories(folder);
    }
    ~KeptAcrossRestarts() override {
        app.reset();
        unsetenv("XDG_CONFIG_HOME");
    }

    MainWindow& start(bool refuse = false) {
        if (app) {
            app->Window().close();
            QApplication::processEvents();
            app->Saver().Flush();
            app.reset();
        }
        Settings settings = Settings::Load(folder);
        auto keyring = std::make_unique<MemoryKeyring>(kept);
        keyring->refuse = refuse;
        app = std::make_unique<Application>(
            settings, folder, std::make_unique<AddressBrowsers>(made), std::move(keyring));
        app->Window().show();
        QApplication::processEvents();
        return app->Window();
    }
    void type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    std::string ini() {
        app->Saver().Flush();
        return bytesToText(readFile(folder + "/qelt.ini"));
    }
    UnattendedDialog& unattended() { return *app->Window().Unattended(); }

    TempFolder temp;
    std::string folder = temp.path() + "/data";
    std::map<Text, Text> kept;
    std::vector<QUrl> made;
    platform::MessageBoxRecorder boxes;
    std::unique_ptr<Application> app;
};

TEST_F(KeptAcrossRestarts, TheMailAccountProviderSeparatorAndModeComeBack) {
    MainWindow& first = start();
    type(first.MailProviderBox(), QStringLiteral("@163.com"));
    type(first.MailAccountBox(), QStringLiteral("myshop"));
    type(first.MailPasswordBox(), QStringLiteral("code-1234"));
    // A blank at the end of a separator is part of it.
    type(first.SeparatorBox(), QStringLiteral("# "));
    first.MonitorView()->ModeSwitchPicture()->click();
    boxes.Clear();
    EXPECT_EQ(ini().find("code-1234"), std::string::npos) << "the password is never in a file";

    MainWindow& second = start();
    EXPECT_EQ(second.MailProviderBox()->text(), QStringLiteral("@163.com"));
    EXPECT_EQ(second.MailAccountBox()->text(), QStringLiteral("myshop"));
    EXPECT_EQ(second.SeparatorBox()->text(), QStringLiteral("# "));
    EXPECT_EQ(second.ModeText(), GBK("付款-"));
    EXPECT_TRUE(second.MonitorView()->ModeSwitchPicture()->isHidden());
    EXPECT_FALSE(second.MonitorView()->ModeRestorePicture()->isHidden());
    // Not remembered: the password box starts empty, and the keyring was never asked.
    EXPECT_TRUE(second.MailPasswordBox()->text().isEmpty());
    EXPECT_TRUE(kept.empty());
    // The provider's server came along with the suffix typed.
    EXPECT_EQ(second.MailServer().server, "smtp.163.com");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(KeptAcrossRestarts, ARememberedPasswordLivesInTheKeyringAloneAndGoesWhenUnchecked) {
    MainWindow& first = start();
    type(first.MailAccountBox(), QStringLiteral("myshop"));
    type(first.MailPasswordBox(), QStringLiteral("code-1234"));
    EXPECT_FALSE(unattended().AutostartBox()->isEnabled()) << "needs the password at hand";
    unattended().RememberPasswordBox()->setChecked(true);
    EXPECT_EQ(kept[GBK("myshop@example.com")], "code-1234");
    EXPECT_TRUE(unattended().PasswordPlace()->text().contains(QStringLiteral("测试密钥环")));
    // A new password replaces the kept one; a new account takes it along.
    type(first.MailPasswordBox(), QStringLiteral("code-5678"));
    type(first.MailAccountBox(), QStringLiteral("shop2"));
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[GBK("shop2@example.com")], "code-5678");
    EXPECT_EQ(ini().find("code-5678"), std::string::npos);

    MainWindow& second = start();
    EXPECT_EQ(second.MailPasswordBox()->text(), QStringLiteral("code-5678"));
    EXPECT_TRUE(unattended().RememberPasswordBox()->isChecked());
    unattended().RememberPasswordBox()->setChecked(false);
    EXPECT_TRUE(kept.empty());

    MainWindow& third = start();
    EXPECT_TRUE(third.MailPasswordBox()->text().isEmpty());
    EXPECT_TRUE(boxes.Shown().empty());
}

// The second account's boxes are kept as the first's: provider and account in qelt.ini, the
// password in the keyring alone under the second's own address, beside the first's.
TEST_F(KeptAcrossRestarts, TheSecondAccountComesBackWithItsOwnKeptPassword) {
    MainWindow& first = start();
    MailAccountGroup& group = *first.MailServerGroup();
    EXPECT_TRUE(group.BackupServerNote()->text().contains(QStringLiteral("不填则不使用")));
    type(first.MailAccountBox(), QStringLiteral("myshop"));
    type(first.MailPasswordBox(), QStringLiteral("code-1234"));
    type(group.BackupProviderBox(), QStringLiteral("@163.com"));
    type(group.BackupAccountBox(), QStringLiteral("backupshop"));
    type(group.BackupPasswordBox(), QStringLiteral("code-b"));
    // No server boxes of its own: the note says where it logs in.
    EXPECT_TRUE(group.BackupServerNote()->text().contains(
        QStringLiteral("smtp.163.com  端口 465  SSL/TLS")))
        << group.BackupServerNote()->text().toStdString();
    unattended().RememberPasswordBox()->setChecked(true);
    EXPECT_EQ(kept[GBK("myshop@example.com")], "code-1234");
    EXPECT_EQ(kept[GBK("backupshop@163.com")], "code-b");
    // A new account takes its password along and leaves none under the old name.
    type(group.BackupAccountBox(), QStringLiteral("backup2"));
    EXPECT_EQ(kept.count(GBK("backupshop@163.com")), 0u);
    EXPECT_EQ(kept[GBK("backup2@163.com")], "code-b");
    const std::string written = ini();
    EXPECT_NE(written.find("BackupMailProvider=@163.com\n"), std::string::npos) << written;
    EXPECT_NE(written.find("BackupMailAccount=backup2\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("code-b"), std::string::npos) << "the password is never in a file";

    MainWindow& second = start();
    MailAccountGroup& again = *second.MailServerGroup();
    EXPECT_EQ(again.BackupProviderBox()->text(), QStringLiteral("@163.com"));
    EXPECT_EQ(again.BackupAccountBox()->text(), QStringLiteral("backup2"));
    EXPECT_EQ(again.BackupPasswordBox()->text(), QStringLiteral("code-b"));
    EXPECT_EQ(second.MailPasswordBox()->text(), QStringLiteral("code-1234"));
    unattended().RememberPasswordBox()->setChecked(false);
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(boxes.Shown().empty());
}

// The second account's test button logs in to its server and says how it went; its failure is
// its own, not the shop's mail state.
TEST_F(KeptAcrossRestarts, TheSecondAccountsTestButtonLogsInToItsOwnServer) {
    PythonServer peer("tests/mail/smtp_server.py", {"--auth-in-clear"});
    std::ofstream(folder + "/qelt.ini")
        << "BackupMailServer=127.0.0.1\nBackupMailPort=" << peer.port()
        << "\nBackupMailSecurity=none\n";
    MainWindow& window = start();
    MailAccountGroup& group = *window.MailServerGroup();
    type(group.BackupAccountBox(), QStringLiteral("seller@example.com"));
    const auto test = [&](const QString& password) {
        type(group.BackupPasswordBox(), password);
        boxes.Clear();
        group.BackupTestButton()->click();
        EXPECT_FALSE(group.BackupTestButton()->isEnabled()) << "one check at a time";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (boxes.Shown().empty() && std::chrono::steady_clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(group.BackupTestButton()->isEnabled());
        return boxes.Shown().empty() ? std::string("(none)") : boxes.Shown()[0].text;
    };
    const std::string refused = test(QStringLiteral("wrong"));
    EXPECT_EQ(refused.rfind(GBK("备用邮箱登陆失败"), 0), 0u) << refused;
    EXPECT_NE(refused.find(GBK("服务器拒绝了邮箱账号或密码")), std::string::npos) << refused;
    EXPECT_NE(window.Health().Now().state, ShopState::MailFailing);
    EXPECT_EQ(test(QStringLiteral("pa55word")), GBK("备用邮箱登陆成功"));
}

TEST_F(KeptAcrossRestarts, AKeyringThatRefusesIsToldAndTheBoxStaysUnchecked) {
    MainWindow& window = start(/*refuse=*/true);
    type(window.MailPasswordBox(), QStringLiteral("code-1234"));
    unattended().RememberPasswordBox()->setChecked(true);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find(GBK("没有密钥环服务")), std::string::npos);
    EXPECT_FALSE(unattended().RememberPasswordBox()->isChecked());
    EXPECT_EQ(ini().find("RememberPassword=1"), std::string::npos);
}

TEST_F(KeptAcrossRestarts, TheStartAtLoginIsAnAutostartEntryAndMonitoringStartsByItself) {
    MainWindow& first = start();
    EXPECT_FALSE(first.SignInBrowser()->isHidden()) << "no monitoring unless asked for";
    type(first.MailPasswordBox(), QStringLiteral("code-1234"));
    unattended().RememberPasswordBox()->setChecked(true);
    unattended().AutostartBox()->setChecked(true);
    unattended().StartMonitoringBox()->setChecked(true);
    const QString entry = AutostartEntryPath();
    EXPECT_TRUE(entry.startsWith(QString::fromStdString(temp.path() + "/config/autostart/")));
    ASSERT_TRUE(HasAutostartEntry());
    const std::string text = bytesToText(readFile(entry.toStdString()));
    EXPECT_NE(text.find("Exec=env \"QELT_DATA_FOLDER=" + folder + "\" \""), std::string::npos)
        << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_EQ(text.find("code-1234"), std::string::npos);

    // The next start begins monitoring as the button would (its mail login check first).
    MainWindow& second = start();
    EXPECT_TRUE(unattended().AutostartBox()->isChecked());
    QApplication::processEvents();
    // The start's first step, taken at once: the sign-in browser is put away.
    EXPECT_TRUE(second.SignInBrowser()->isHidden());
    app->Monitor().StopAndWait();

    // Forgetting the password takes the start at login and the monitoring with it.
    unattended().RememberPasswordBox()->setChecked(false);
    EXPECT_FALSE(HasAutostartEntry());
    EXPECT_FALSE(unattended().StartMonitoringBox()->isChecked());
}

TEST_F(KeptAcrossRestarts, TheUnattendedSettingsHaveControlsAndAreSaved) {
    start();
    type(unattended().AlertAddressBox(), QStringLiteral("boss@example.com"));
    unattended().StockLowBox()->setValue(7);
    // As the box tells when the seller leaves it.
    emit unattended().StockLowBox()->editingFinished();
    unattended().SaleNoticeBox()->setChecked(true);
    unattended().SaleTrayNoticeBox()->setChecked(true);
    unattended().KeepSignInBox()->setChecked(false);
    const std::string file = ini();
    for (const char* line : {"AlertMailAddress=boss@example.com\n", "StockLowThreshold=7\n",
                             "SaleNotice=1\n", "SaleTrayNotice=1\n", "KeepSignIn=0\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;

    start();
    EXPECT_EQ(unattended().AlertAddressBox()->text(), QStringLiteral("boss@example.com"));
    EXPECT_EQ(unattended().StockLowBox()->value(), 7);
    EXPECT_TRUE(unattended().SaleNoticeBox()->isChecked());
    EXPECT_TRUE(unattended().SaleTrayNoticeBox()->isChecked());
    EXPECT_FALSE(unattended().KeepSignInBox()->isChecked());
}

// The phone push and the daily digest: set in 挂机设置, kept in qelt.ini for the service to
// read the same, and the push's address shown masked wherever the window shows it.
TEST_F(KeptAcrossRestarts, ThePushAndTheDigestAreSavedAndThePushAddressIsNeverShown) {
    start();
    const QString address =
        QStringLiteral("https://open.feishu.cn/open-apis/bot/v2/hook/SECRET-HOOK-42");
    EXPECT_EQ(unattended().PushAddressBox()->echoMode(), QLineEdit::Password);
    type(unattended().PushAddressBox(), address);
    QComboBox* preset = unattended().PushPresetBox();
    const int feishuLike = preset->findText(QStringLiteral("群机器人（JSON：msg_type 文本）"));
    ASSERT_GT(feishuLike, 0);
    preset->setCurrentIndex(feishuLike);
    emit preset->activated(feishuLike);
    EXPECT_EQ(unattended().PushBodyBox()->text(),
              QStringLiteral(R"({"msg_type":"text","content":{"text":"{text}"}})"));
    unattended().DigestBox()->setChecked(true);
    unattended().DigestTimeBox()->setTime(QTime(8, 15));
    emit unattended().DigestTimeBox()->editingFinished();
    const std::string file = ini();
    for (const char* line :
         {"PushAddress=https://open.feishu.cn/open-apis/bot/v2/hook/SECRET-HOOK-42\n",
          "PushKind=json\n", R"(PushBody={"msg_type":"text","content":{"text":"{text}"}})",
          "DailyDigest=1\n", "DigestTime=08:15\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    // The form preset turns the kind with it.
    const int form = preset->findText(QStringLiteral("标题和正文（表单：title、desp）"));
    preset->setCurrentIndex(form);
    emit preset->activated(form);
    EXPECT_NE(ini().find("PushKind=form\n"), std::string::npos);

    MainWindow& again = start();
    EXPECT_EQ(unattended().PushAddressBox()->text(), address);
    EXPECT_EQ(unattended().PushPresetBox()->currentIndex(), form);
    EXPECT_EQ(unattended().PushKindChosen(), PushKind::Form);
    EXPECT_TRUE(unattended().DigestBox()->isChecked());
    EXPECT_EQ(unattended().DigestTimeBox()->time(), QTime(8, 15));
    EXPECT_EQ(unattended().PushTargetLine()->text(),
              QStringLiteral("推送到 https://open.feishu.cn/…"));
    // No text the window shows holds the key.
    for (const QWidget* widget :
         {static_cast<QWidget*>(&again), static_cast<QWidget*>(&unattended())})
        for (const QLabel* label : widget->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("SECRET-HOOK")))
                << label->objectName().toStdString();
    EXPECT_EQ(unattended().PushAddressBox()->displayText().indexOf(QStringLiteral("SECRET")), -1);
}

}  // namespace
}  // namespace qelt::test
