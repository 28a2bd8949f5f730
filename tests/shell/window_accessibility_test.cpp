// Every control is found through accessibility under the text the seller sees (or, for a
// picture, what it does) and can be used that way, as a screen reader or a person would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTabWidget>

#include "shell/page_selection.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

void collect(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& all) {
    if (!node) return;
    all.push_back(node);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), all);
}

class Accessibility : public WindowTest {
  protected:
    std::vector<QAccessibleInterface*> tree() {
        std::vector<QAccessibleInterface*> all;
        collect(QAccessible::queryAccessibleInterface(window.get()), all);
        return all;
    }
    QAccessibleInterface* named(const QString& name) {
        for (QAccessibleInterface* node : tree()) {
            if (node->text(QAccessible::Name) == name) return node;
        }
        return nullptr;
    }
    void press(const QString& name) {
        QAccessibleInterface* node = named(name);
        ASSERT_NE(node, nullptr) << name.toStdString();
        ASSERT_NE(node->actionInterface(), nullptr) << name.toStdString();
        // A push button shows itself down for a moment before it clicks; a tool button clicks
        // at once.
        auto* button = qobject_cast<QAbstractButton*>(node->object());
        ASSERT_NE(button, nullptr) << name.toStdString();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(!clicked.isEmpty() || clicked.wait()) << name.toStdString();
        settle();
    }
};

TEST_F(Accessibility, FindsEveryControlUnderItsVisibleTextOrPurpose) {
    open();
    const char16_t* names[] = {
        // toolbar buttons by the page they open, the other pictures by what they do
        u"登陆支付宝",
        u"商品管理",
        u"监控订单",
        u"使用帮助",
        u"Lumi设置软件",
        u"监控中",
        u"测试邮箱",
        u"切换模式",
        u"恢复模式",
        u"开始监控",
        // buttons, check box, link and the message label
        u"| 确认添加商品 |",
        u"| 删除选中商品 |",
        u"| 清空所有商品 |",
        u"| 已售出商品 |",
        u"导入卡密文件…",
        u"导出商品…",
        u"导出记录…",
        u"销售统计",
        u"单项删除",
        u"清空记录",
        u"是否获取历史交易？",
        u"联系客服",
        u"留言",
        // boxes under the label beside them
        u"识别符：",
        u"价格：",
        u"| 下方输入商品内容，一行一个 |",
        u"|↓邮箱服务商↓|",
        u"邮箱账号：",
        u"邮箱密码：",
        u"SMTP服务器：",
        u"端口：",
        u"加密：",
        u"间隔符：",
        // groups, lists and browsers
        u"|添加商品|",
        u"|商品内容管理|",
        u"| 已销售商品记录 |",
        u"| 监控页面 |",
        u"|| 扫描订单启动器 ||",
        u"|| SMTP发货邮箱设置 ||",
        u"|| 软件识别处理设置 ||",
        u"||邮件内容设置||",
        u"监控页面",
        u"商品内容管理",
        u"已销售商品记录",
        u"支付宝登录网页",
        u"使用帮助网页",
        u"公告网页",
        u"模板识别符：",
        u"店名：",
        u"邮件标题：",
        u"邮件正文",
        u"发送HTML邮件",
        u"HTML正文",
        u"邮件预览",
        u"保存模板",
        u"版本:V1.1",
    };
    std::map<QString, int> found;
    for (QAccessibleInterface* node : tree())
        ++found[node->text(QAccessible::Name)];
    for (const char16_t* name : names) {
        EXPECT_GT(found[QString::fromUtf16(name)], 0) << QString::fromUtf16(name).toStdString();
    }
    // The two "单项删除" buttons, one per list page.
    EXPECT_GE(found[QStringLiteral("单项删除")], 2);
}

TEST_F(Accessibility, DrivesTheWindowAsAPersonWould) {
    open();
    press(QStringLiteral("留言"));
    EXPECT_EQ(window->Pages()->currentIndex(), kMonitorPage);
    press(QStringLiteral("商品管理"));
    EXPECT_EQ(window->Pages()->currentIndex(), kStockPage);
    press(QStringLiteral("| 确认添加商品 |"));
    EXPECT_EQ(window->ProductList().RowCount(), 5);
    boxes.AnswerQuestionsWith(platform::kMessageYes);
    press(QStringLiteral("| 清空所有商品 |"));
    EXPECT_EQ(window->ProductList().RowCount(), 0);
    press(QStringLiteral("切换模式"));
    EXPECT_FALSE(window->ModeText().empty());
}

}  // namespace
}  // namespace qelt::test
