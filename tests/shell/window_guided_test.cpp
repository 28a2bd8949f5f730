// A new seller is guided: the checklist on the monitor page, the help page that covers every
// feature, a sale told in the tray when asked for.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "health/shop_health.h"
#include "platform/base/codepage.h"
#include "shell/browser_frame.h"
#include "shell/first_run_checklist.h"
#include "shell/monitor_page.h"
#include "shell/page_selection.h"
#include "shell/sign_in_page.h"
#include "shell/unattended_dialog.h"
#include "tests/shell/recording_tray.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

using Guided = WindowTest;

int markOf(QLabel* line) {
    return line->property("mark").toInt();
}

TEST_F(Guided, TheChecklistSaysWhatIsMissingAndLeadsToItsPage) {
    open();
    window->Pages()->setCurrentIndex(kMonitorPage);
    FirstRunChecklist* list = window->MonitorView()->Checklist();
    ASSERT_TRUE(list->isVisibleTo(window.get()));
    EXPECT_EQ(markOf(list->StockLine()), int(FirstRunChecklist::Mark::Missing));
    EXPECT_TRUE(list->StockLine()->text().contains(QStringLiteral("没有卡密")));
    EXPECT_EQ(markOf(list->SignInLine()), int(FirstRunChecklist::Mark::Unknown));
    EXPECT_TRUE(list->MailLine()->text().contains(QStringLiteral("未测试")));

    const struct {
        const char* link;
        int page;
    } links[] = {{"按钮_检查去登录", kSignInPage},
                 {"按钮_检查去添加", kStockPage},
                 {"按钮_检查去测试", kSettingsPage}};
    for (const auto& l : links) {
        window->Pages()->setCurrentIndex(kMonitorPage);
        click(QString::fromUtf8(l.link));
        EXPECT_EQ(window->Pages()->currentIndex(), l.page) << l.link;
    }
    // Keys added: the line turns.
    click(QStringLiteral("按钮_添加"));
    EXPECT_EQ(markOf(list->StockLine()), int(FirstRunChecklist::Mark::Done));
    EXPECT_TRUE(list->StockLine()->text().contains(QStringLiteral("5 个卡密")));
    // The shop's state tells the sign-in.
    window->Health().MonitoringStarted();
    window->Health().ScanSignedOut(GBK("记录页返回了支付宝登录页面"));
    settle();
    EXPECT_EQ(markOf(list->SignInLine()), int(FirstRunChecklist::Mark::Missing));
    window->Health().ScanRead();
    settle();
    EXPECT_EQ(markOf(list->SignInLine()), int(FirstRunChecklist::Mark::Done));
}

// Chromium's error page is English: a Chinese line of ours above it, gone once a page loads.
TEST_F(Guided, ASignInPageThatCannotLoadIsToldInChineseAboveTheBrowser) {
    open();
    QWidget* browser = window->SignInPanel()->Browser()->Browser();
    ASSERT_NE(browser, nullptr);
    QLabel* notice = window->SignInPanel()->LoadFailedNotice();
    EXPECT_FALSE(notice->isVisibleTo(window.get()));
    std::function<void(bool)> loaded;
    for (auto& [watched, finished] : browsers->watchers) {
        if (watched == browser) loaded = finished;
    }
    ASSERT_TRUE(loaded) << "the sign-in browser's loading is watched";
    loaded(false);
    EXPECT_TRUE(notice->isVisibleTo(window.get()));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("支付宝登录页面打不开")));
    // "重新加载" makes the browser anew, and its page is watched too.
    click(QStringLiteral("按钮_重新加载登录页"));
    QWidget* again = window->SignInPanel()->Browser()->Browser();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->property("watched").toBool());
    browsers->watchers.back().second(true);
    EXPECT_FALSE(notice->isVisibleTo(window.get()));
}

TEST_F(Guided, ANetworkReasonInTheLibrarysWordsComesAfterAChineseSentence) {
    open();
    window->Health().MonitoringStarted();
    for (int i = 0; i < 3; ++i)
        window->Health().ScanFailed("Could not resolve host: lab.alipay.com");
    settle();
    const QString line = find<QLabel>(QStringLiteral("标签_监控状态"))->text();
    EXPECT_TRUE(line.contains(
        QStringLiteral("无法连接支付宝（网络库的原因：Could not resolve host: lab.alipay.com）")))
        << line.toStdString();
}

TEST_F(Guided, TheHelpPageCoversEveryFeature) {
    QFile page(QStringLiteral(":/pages/help.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(page.readAll());
    for (const char* feature : {"待处理",
                                "无此商品",
                                "库存不足",
                                "金额不符",
                                "备注无法识别",
                                "发送失败",
                                "待确认",
                                "重新发货",
                                "修改后发货",
                                "标记已处理",
                                "确认已送达",
                                "重新发送",
                                "显示已处理",
                                "正常",
                                "未登录",
                                "网络错误",
                                "页面异常",
                                "邮箱异常",
                                "状态记录",
                                "托盘",
                                "模板",
                                "{卡密}",
                                "导入卡密文件",
                                "导出商品",
                                "导出记录",
                                "销售统计",
                                "恢复备份",
                                "挂机设置",
                                "记住密码",
                                "登录后自动启动",
                                "启动后自动开始监控",
                                "qelt status",
                                "qelt-headless",
                                "qelt.service",
                                "OAuth",
                                "间隔符",
                                "切换模式",
                                "是否获取历史交易"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(feature))) << feature;
}

TEST_F(Guided, ASaleIsToldInTheTrayOnlyWhenAskedFor) {
    RecordingTray tray;
    open();
    window->SoldList().AppendRows(
        {{"1", "1fcs", "key-1", "T1", "111@qq.com", "0.01", GBK("发送中 2027年1月4日9时5分")}});
    settle();
    EXPECT_TRUE(tray.notes.empty()) << "off by default";
    window->Unattended()->SaleTrayNoticeBox()->setChecked(true);
    window->SoldList().AppendRows(
        {{"2", "2fcs", "key-2", "T2", "222@qq.com", "5.00", GBK("发送中 2027年1月4日9时6分")}});
    settle();
    ASSERT_EQ(tray.notes.size(), 1u);
    EXPECT_EQ(tray.notes[0].title, QStringLiteral("QELT：已售出 2fcs"));
    EXPECT_TRUE(tray.notes[0].text.contains(QStringLiteral("5.00")));
    EXPECT_FALSE(tray.notes[0].text.contains(QStringLiteral("key-2"))) << "never the key";
}

}  // namespace
}  // namespace qelt::test
