#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/user_folders.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

// Sets or unsets environment variables for one test and puts the old values back.
class Environment {
  public:
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                test::setVariable(it->first, *it->second);
            } else {
                test::unsetVariable(it->first);
            }
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        test::setVariable(name, value);
    }
    void unset(const std::string& name) {
        save(name);
        test::unsetVariable(name);
    }

  private:
    void save(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

const char* const kNames[] = {"SignInPageAddress",
                              "HelpPageAddress",
                              "AnnouncementPageAddress",
                              "MakerSiteAddress",
                              "DefaultMailProvider",
                              "DefaultMailAccount",
                              "DefaultMailPassword",
                              "RecordPageAddress",
                              "BuyerMailSuffix",
                              "MailServer",
                              "MailPort",
                              "MailSecurity",
                              "CaFile",
                              "AlertMailAddress",
                              "StockLowThreshold",
                              "SaleNotice",
                              "Greeting"};

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kNames)
            env.unset(Settings::EnvironmentName(name));
        env.unset("QELT_MAIL_PASSWORD");
        env.unset("QELT_BACKUP_MAIL_PASSWORD");
        env.unset("QELT_DATA_FOLDER");
    }
    void writeIni(const std::string& content) {
        std::ofstream(temp.file("qelt.ini"), std::ios::binary) << content;
    }

    Environment env;
    test::TempFolder temp;
};

TEST_F(SettingsTest, EnvironmentNames) {
    struct Case {
        const char* name;
        const char* variable;
    } cases[] = {
        {"RecordPageAddress", "QELT_RECORD_PAGE_ADDRESS"},
        {"CaFile", "QELT_CA_FILE"},
        {"MailPort", "QELT_MAIL_PORT"},
        {"mail", "QELT_MAIL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Settings::EnvironmentName(c.name), c.variable);
}

TEST_F(SettingsTest, FileValuesOverDefaults) {
    writeIni(
        "\xEF\xBB\xBF"  // a byte-order mark, as Windows editors write one
        "MailServer=smtp.example.org\r\n"
        "# MailPort=1\r\n"
        "; MailPort=2\r\n"
        "[mail]\r\n"
        "\r\n"
        "  MailPort =  587  \r\n"
        "not a setting\r\n"
        "Greeting=你好\n"
        "BuyerMailSuffix=\n");
    const Settings settings = Settings::Load(temp.path());
    EXPECT_EQ(settings.Value("MailServer"), "smtp.example.org");
    EXPECT_EQ(settings.IntValue("MailPort"), 587);
    EXPECT_EQ(settings.Value("Greeting"), GBK("你好"));
    EXPECT_EQ(settings.Value("BuyerMailSuffix"), "");
    EXPECT_EQ(settings.Value("MailSecurity"), "starttls");  // shipped default
    EXPECT_EQ(settings.Value("NoSuchSetting"), "");
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
    const Settings settings = Settings::Load(temp.path() + "/nowhere");
    EXPECT_EQ(settings.Value("BuyerMailSuffix"), "@qq.com");
    EXPECT_EQ(settings.IntValue("MailPort"), 25);
    EXPECT_EQ(settings.Value("RecordPageAddress"), Settings::Defaults().Value("RecordPageAddress"));
}

TEST_F(SettingsTest, EnvironmentOverridesFileAndDefaults) {
    writeIni("MailServer=from-file\nGreeting=file\n");
    env.set("QELT_MAIL_SERVER", "from-env");
    env.set("QELT_BUYER_MAIL_SUFFIX", "@example.net");
    env.set("QELT_GREETING", "早");
    const Settings settings = Settings::Load(temp.path());
    EXPECT_EQ(settings.Value("MailServer"), "from-env");
    EXPECT_EQ(settings.Value("BuyerMailSuffix"), "@example.net");
    EXPECT_EQ(settings.Value("Greeting"), GBK("早"));
}

TEST_F(SettingsTest, TheAlertSettingsHaveDefaultsAndOverridesWithoutALineInTheFile) {
    Settings settings = Settings::Load(temp.path());
    EXPECT_EQ(settings.Value("AlertMailAddress"), "");
    EXPECT_EQ(settings.IntValue("StockLowThreshold"), 3);
    EXPECT_EQ(settings.IntValue("SaleNotice"), 0);
    env.set("QELT_ALERT_MAIL_ADDRESS", "boss@example.org");
    env.set("QELT_STOCK_LOW_THRESHOLD", "10");
    env.set("QELT_SALE_NOTICE", "1");
    settings = Settings::Load(temp.path());
    EXPECT_EQ(settings.Value("AlertMailAddress"), "boss@example.org");
    EXPECT_EQ(settings.IntValue("StockLowThreshold"), 10);
    EXPECT_EQ(settings.IntValue("SaleNotice"), 1);
}

TEST_F(SettingsTest, PasswordComesFromTheEnvironmentOnly) {
    writeIni("DefaultMailPassword=written-down\n");
    EXPECT_EQ(Settings::Load(temp.path()).Value("DefaultMailPassword"), "");
    env.set("QELT_DEFAULT_MAIL_PASSWORD", "wrong-variable");
    EXPECT_EQ(Settings::Load(temp.path()).Value("DefaultMailPassword"), "");
    env.set("QELT_MAIL_PASSWORD", "s3cret");
    EXPECT_EQ(Settings::Load(temp.path()).Value("DefaultMailPassword"), "s3cret");
}

// The second account's password as the first's: its own variable, never the file's line.
TEST_F(SettingsTest, TheBackupPasswordComesFromItsOwnVariableOnlyAndLeavesTheEnvironment) {
    writeIni("BackupMailPassword=written-down\nBackupMailAccount=b\n");
    EXPECT_EQ(Settings::Load(temp.path()).Value("BackupMailPassword"), "");
    env.set("QELT_BACKUP_MAIL_PASSWORD", "b4ckup");
    env.set("QELT_MAIL_PASSWORD", "first");
    const Settings settings = Settings::Load(temp.path());
    EXPECT_EQ(settings.Value("BackupMailPassword"), "b4ckup");
    EXPECT_EQ(settings.Value("DefaultMailPassword"), "first");
    EXPECT_EQ(settings.Value("BackupMailAccount"), "b");
    EXPECT_EQ(std::getenv("QELT_BACKUP_MAIL_PASSWORD"), nullptr);
    EXPECT_EQ(Settings::Load(temp.path()).Value("BackupMailPassword"), "");
}

TEST_F(SettingsTest, ThePasswordLeavesTheEnvironmentAsItIsRead) {
    // A line whose override variable is the password's own must not get a copy of it.
    writeIni("MailPassword=from-file\n");
    env.set("QELT_MAIL_PASSWORD", "s3cret");
    const Settings settings = Settings::Load(temp.path());
    EXPECT_EQ(settings.Value("DefaultMailPassword"), "s3cret");
    EXPECT_EQ(settings.Value("MailPassword"), "from-file");
    // Gone for the browser's processes, which inherit the environment.
    EXPECT_EQ(std::getenv("QELT_MAIL_PASSWORD"), nullptr);
    EXPECT_EQ(Settings::Load(temp.path()).Value("DefaultMailPassword"), "");
}

TEST_F(SettingsTest, SetValues) {
    Settings settings = Settings::Defaults();
    settings.Set("MailPort", "2525");
    settings.Set("Greeting", GBK("你好"));
    EXPECT_EQ(settings.IntValue("MailPort"), 2525);
    EXPECT_EQ(settings.Value("Greeting"), GBK("你好"));
}

TEST_F(SettingsTest, DataFolder) {
#if defined(QELT_DATA_IN_USER_FOLDER)
    const Text byDefault = platform::userDataFolder("qelt");
#else
    const Text byDefault = runDirectory() + "/data";
#endif
    EXPECT_EQ(Settings::DataFolder(), byDefault);
    env.set("QELT_DATA_FOLDER", "/srv/数据");
    EXPECT_EQ(Settings::DataFolder(), GBK("/srv/数据"));
    env.set("QELT_DATA_FOLDER", "");
    EXPECT_EQ(Settings::DataFolder(), byDefault);
}

}  // namespace
}  // namespace qelt
