// The mode switch pictures on page 3.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "shell/page_selection.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

using ModeSwitch = WindowTest;

TEST_F(ModeSwitch, SwitchAndRestoreSetTheModeSwapPicturesAndTellTheSeller) {
    open();
    window->Pages()->setCurrentIndex(kMonitorPage);
    auto* switchPicture = find<QToolButton>(QStringLiteral("图片框_识别部分错误"));
    auto* restorePicture = find<QToolButton>(QStringLiteral("图片框_识别部分错误234"));
    // Both share one place and the switch lies on top.
    EXPECT_EQ(switchPicture->geometry(), restorePicture->geometry());
    EXPECT_EQ(switchPicture->parentWidget()->childAt(switchPicture->geometry().center()),
              switchPicture);
    EXPECT_EQ(window->ModeText(), "");

    click(QStringLiteral("图片框_识别部分错误"));
    EXPECT_EQ(window->ModeText(), GBK("付款-"));
    EXPECT_FALSE(switchPicture->isVisible());
    EXPECT_TRUE(restorePicture->isVisible());

    click(QStringLiteral("图片框_识别部分错误234"));
    EXPECT_EQ(window->ModeText(), "");
    EXPECT_TRUE(switchPicture->isVisible());
    EXPECT_FALSE(restorePicture->isVisible());

    EXPECT_EQ(shownTexts(), (std::vector<std::string>{GBK("||已切换||https://maker.test||"),
                                                      GBK("||已恢复||https://maker.test||")}));
    EXPECT_EQ(shownStyles(),
              (std::vector<int>{platform::kMessageInformation, platform::kMessageInformation}));
}

TEST_F(ModeSwitch, TheModeBoxIsHiddenAndAHandEditedModeIsRead) {
    open();
    auto* box = find<QLineEdit>(QStringLiteral("编辑框_识别部分错误267"));
    EXPECT_TRUE(box->isHidden());
    box->setText(QStringLiteral("其他-"));
    EXPECT_EQ(window->ModeText(), GBK("其他-"));
}

}  // namespace
}  // namespace qelt::test
