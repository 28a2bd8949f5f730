// Which page each trigger selects.
#include <gtest/gtest.h>

#include <QTabWidget>

#include "shell/page_selection.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

using PageSelection = WindowTest;

TEST_F(PageSelection, FollowsTheTableOfTriggers) {
    open();
    const std::pair<const char16_t*, int> triggers[] = {
        {u"工具条1_按钮4", kSettingsPage}, {u"工具条1_按钮0", kSignInPage},
        {u"工具条1_按钮2", kMonitorPage},  {u"工具条1_按钮1", kStockPage},
        {u"工具条1_按钮3", kHelpPage},     {u"按钮_已售出商品列表", kSoldPage},
        {u"标签_留言", kMonitorPage},
    };
    for (const auto& [trigger, page] : triggers) {
        if (trigger == std::u16string_view(u"按钮_已售出商品列表"))
            window->Pages()->setCurrentIndex(kStockPage);
        click(QString::fromUtf16(trigger));
        EXPECT_EQ(window->Pages()->currentIndex(), page)
            << QString::fromUtf16(trigger).toStdString();
    }
}

TEST_F(PageSelection, OtherToolbarIndexesSelectNothing) {
    open();
    window->Pages()->setCurrentIndex(kSoldPage);
    for (int index : {-1, 5, 6}) {
        window->SelectPageOfToolbarButton(index);
        EXPECT_EQ(window->Pages()->currentIndex(), kSoldPage);
    }
}

TEST(PageOfToolbarButton, MapsButtonsToPages) {
    EXPECT_EQ(PageOfToolbarButton(0), 0);
    EXPECT_EQ(PageOfToolbarButton(1), 1);
    EXPECT_EQ(PageOfToolbarButton(2), 3);
    EXPECT_EQ(PageOfToolbarButton(3), 4);
    EXPECT_EQ(PageOfToolbarButton(4), 5);
    EXPECT_EQ(PageOfToolbarButton(5), -1);
    EXPECT_EQ(PageOfToolbarButton(-1), -1);
}

}  // namespace
}  // namespace qelt::test
