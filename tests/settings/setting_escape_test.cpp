#include "settings/setting_escape.h"

#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

// Texts a seller may type into a template box, as GBK.
std::vector<Text> texts() {
    const auto g = [](const char* utf8) { return platform::utf8ToGbk(utf8); };
    return {
        "",
        g("您所购买的商品内容为\r\n\r\n【{卡密}】\r\n感谢您的购买!"),
        "line one\nline two\n",
        "  leading and trailing blanks\t ",
        "\t",
        "a \\n that is no break, and C:\\keys\\",
        "\\",
        "bell\x07 and del\x7F and form\x0C",
        // 乗 and 俓 end in the byte of a backslash: no escape starts there.
        g("乗\\n俓n 乗"),
        g("{店名}欢迎您 "),
        // A lead byte with no trail byte after it begins no character: the line break after
        // it is still a line break, and the byte itself comes back.
        "\x81\nMailServer=smtp.evil.example",
        "\xFE\r\n",
        "end\x81",
        "\xFF\\n",
        "\x81 \t",
    };
}

TEST(SettingEscape, EveryTextComesBackAsItWasAndNeverAsMoreThanOneLine) {
    for (const Text& text : texts()) {
        const Text escaped = EscapeSettingValue(text);
        EXPECT_EQ(escaped.find('\n'), Text::npos) << escaped;
        EXPECT_EQ(escaped.find('\r'), Text::npos) << escaped;
        EXPECT_EQ(UnescapeSettingValue(escaped), text) << escaped;
    }
    EXPECT_EQ(EscapeSettingValue(" a b\n"), "\\sa b\\n");
    EXPECT_EQ(EscapeSettingValue("\x81\n"), "\\x81\\n");
    // The file stays readable: a character is never split by an escape.
    EXPECT_EQ(EscapeSettingValue(platform::utf8ToGbk("乗俓")), platform::utf8ToGbk("乗俓"));
    EXPECT_EQ(UnescapeSettingValue("keep \\q and \\x4 and end\\"), "keep \\q and \\x4 and end\\");
}

// Through the file itself: written as the window writes it, read as the program starts.
TEST(SettingEscape, ATextSurvivesTheSettingsFileAndItsTrimming) {
    test::TempFolder temp;
    std::vector<std::pair<Text, Text>> values;
    const std::vector<Text> all = texts();
    for (std::size_t i = 0; i < all.size(); ++i)
        values.emplace_back("Text" + std::to_string(i), EscapeSettingValue(all[i]));
    const SettingsWrite write = SaveSettingsValues(temp.path(), values);
    ASSERT_TRUE(write.written) << write.reason;
    const Settings settings = Settings::Load(temp.path());
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(UnescapeSettingValue(settings.Value("Text" + std::to_string(i))), all[i]) << i;
}

}  // namespace
}  // namespace qelt
