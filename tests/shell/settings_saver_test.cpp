// The window's writes of qelt.ini through its one saver: asked quickly and from two callers at
// once (the server boxes, the mail templates), each lands after the one before and none is
// lost, and each outcome comes back in the order asked.
#include <QObject>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "shell/settings_saver.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

TEST(SettingsSaver, WritesAskedQuicklyFromTwoCallersLandInOrderAndNoneIsLost) {
    test::TempFolder temp;
    constexpr int kWrites = 20;
    std::vector<int> told;
    {
        SettingsSaver saver(temp.path());
        QObject editor;
        for (int i = 0; i < kWrites; ++i) {
            // Each write reads the file, puts its values in and replaces it: one made beside
            // another would write the file as it was before the other's value.
            saver.Save({{"MailPort", std::to_string(i)}, {"Server" + std::to_string(i), "x"}});
            saver.Save(
                {{"MailSubjectTemplate", std::to_string(i)}, {"Template" + std::to_string(i), "y"}},
                &editor, [&told, i](const SettingsWrite& written) {
                    EXPECT_TRUE(written.written) << written.reason;
                    told.push_back(i);
                });
        }
        saver.Flush();
    }
    std::vector<int> inOrder;
    for (int i = 0; i < kWrites; ++i)
        inOrder.push_back(i);
    EXPECT_EQ(told, inOrder);
    std::ifstream in(temp.file("qelt.ini"), std::ios::binary);
    const std::string file = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    const auto has = [&](const std::string& line) {
        return file.find("\n" + line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(has("MailPort=" + std::to_string(kWrites - 1))) << file;
    EXPECT_TRUE(has("MailSubjectTemplate=" + std::to_string(kWrites - 1))) << file;
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_TRUE(has("Server" + std::to_string(i) + "=x")) << i << file;
        EXPECT_TRUE(has("Template" + std::to_string(i) + "=y")) << i << file;
    }
}

}  // namespace
}  // namespace qelt
