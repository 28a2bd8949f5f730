#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"
#include "settings/settings.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"

namespace qelt {
namespace {

TEST(SettingsFile, ValuesReplaceTheirLinesAndEverythingElseStays) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::pair<Text, Text>> values;
        std::string after;
    };
    const Case cases[] = {
        {"empty file", "", {{"MailPort", "465"}}, "MailPort=465\n"},
        {"replaced in place, comments and unknown lines kept",
         "# mine\nMailServer=old\n[mail]\nGreeting=你好\nMailPort = 25 \n",
         {{"MailPort", "465"}, {"MailServer", "smtp.qq.com"}},
         "# mine\nMailServer=smtp.qq.com\n[mail]\nGreeting=你好\nMailPort=465\n"},
        {"Windows line ends and a byte-order mark",
         "\xEF\xBB\xBFMailPort=25\r\nCaFile=C:\\ca.pem\r\n",
         {{"MailPort", "587"}, {"MailSecurity", "starttls"}},
         "\xEF\xBB\xBFMailPort=587\r\nCaFile=C:\\ca.pem\r\nMailSecurity=starttls\r\n"},
        {"a commented line of the name is no setting",
         "; MailPort=1\n#MailPort=2",
         {{"MailPort", "3"}},
         "; MailPort=1\n#MailPort=2\nMailPort=3\n"},
        {"a name set twice keeps one line, where the first was",
         "MailPort=1\nA=b\nMailPort=2\n",
         {{"MailPort", "3"}},
         "MailPort=3\nA=b\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsWithValues(c.before, c.values), c.after) << c.name;
    }
}

class SettingsFileTest : public ::testing::Test {
  protected:
    std::string ini() const { return temp.path() + "/qelt.ini"; }
    std::string read() const {
        std::ifstream in(ini(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test::TempFolder temp;
};

TEST_F(SettingsFileTest, AWrittenValueIsWhatTheNextLoadReadsAndTheFileIsTheOwnersAlone) {
    const SettingsWrite write = SaveSettingsValues(
        temp.path(), {{"MailServer", "smtp.163.com"}, {"DefaultMailProvider", GBK("@例子.com")}});
    ASSERT_TRUE(write.written) << write.reason;
    const Settings settings = Settings::Load(temp.path());
    EXPECT_EQ(settings.Value("MailServer"), "smtp.163.com");
    EXPECT_EQ(settings.Value("DefaultMailProvider"), GBK("@例子.com"));
    EXPECT_EQ(read(), "MailServer=smtp.163.com\nDefaultMailProvider=@例子.com\n");  // UTF-8
    QELT_EXPECT_MODE(ini(), 0600u);
}

TEST_F(SettingsFileTest, WritesNothingForThePasswordALineBreakOrAFileItCannotRead) {
    ASSERT_TRUE(SaveSettingsValues(temp.path(), {{"MailPort", "25"}}).written);
    for (const auto& values : std::vector<std::vector<std::pair<Text, Text>>>{
             {{"MailPort", "465"}, {"DefaultMailPassword", "secret"}},
             {{"MailPort", "465"}, {"BackupMailPassword", "secret"}},
             {{"MailPort", "465"}, {"MailServer", "a\r\nMailPort=1"}},
             {{"Mail\nPort", "465"}},
         }) {
        const SettingsWrite write = SaveSettingsValues(temp.path(), values);
        EXPECT_FALSE(write.written);
        EXPECT_FALSE(write.reason.empty());
        EXPECT_EQ(read(), "MailPort=25\n");
    }
    for (const std::string& way : test::UnreadableFile::Ways()) {
        test::UnreadableFile file(ini(), way, "Greeting=kept\n");
        if (!file.Ready()) continue;
        const SettingsWrite write = SaveSettingsValues(temp.path(), {{"MailPort", "465"}});
        file.StopActingAsNobody();
        EXPECT_FALSE(write.written) << way;
        // The path first, then why (the system's words, or what stands there instead).
        EXPECT_EQ(write.reason.rfind(GBK("无法读取文件：") + ini() + GBK("（"), 0), 0u) << way;
        EXPECT_TRUE(file.Untouched()) << way;
    }
}

}  // namespace
}  // namespace qelt
