// The window as it opens: geometry, caption, pages, every control's initial text and
// visibility, the password display and the list views.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <QRegularExpression>

#include "platform/base/codepage.h"
#include "shell/page_selection.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

QString textOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return QStringLiteral("<no text>");
}

// The page (0-based) of the tab control that holds the widget.
int pageOf(QTabWidget* pages, QWidget* w) {
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->widget(i)->isAncestorOf(w)) return i;
    }
    return -1;
}

using WindowOpens = WindowTest;

TEST_F(WindowOpens, AtItsPlaceWithItsSizeAndCaption) {
    open();
    EXPECT_EQ(window->size(), QSize(841, 620));
    EXPECT_EQ(window->pos(), QPoint(50, 50));
    EXPECT_EQ(
        window->windowTitle(),
        QStringLiteral("QELT支付宝发货助手V1.0|https://maker.test|唯一一个安全的自动发卡软件~"));
    EXPECT_EQ(window->Pages()->size(), QSize(830, 496));
    EXPECT_EQ(window->Pages()->objectName(), QStringLiteral("高级选择夹1"));
    EXPECT_EQ(window->Pages()->currentIndex(), kSignInPage);
}

TEST_F(WindowOpens, WithSixPagesTheirCaptionsAndTips) {
    open();
    const QString pages[][2] = {
        {QStringLiteral("登陆支付宝"), QStringLiteral("登陆支付宝")},
        {QStringLiteral("商品管理"), QStringLiteral("商品管理")},
        {QStringLiteral("已发货商品"), QStringLiteral("已发货商品")},
        {QStringLiteral("监控订单"), QStringLiteral("监控订单")},
        {QStringLiteral("使用帮助"), QStringLiteral("使用帮助")},
        {QStringLiteral("Lumi设置软件"), QStringLiteral("Lumi联系我们")},
    };
    ASSERT_EQ(window->Pages()->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(window->Pages()->tabText(i), pages[i][0]);
        EXPECT_EQ(window->Pages()->tabToolTip(i), pages[i][1]);
    }
}

TEST_F(WindowOpens, WithAToolbarOfFivePictureButtons) {
    open();
    auto* toolbar = find<QToolBar>(QStringLiteral("工具条1"));
    ASSERT_NE(toolbar, nullptr);
    const QList<QToolButton*> buttons =
        toolbar->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^工具条1_按钮")));
    ASSERT_EQ(buttons.size(), 5);
    for (QToolButton* b : buttons) {
        EXPECT_EQ(b->size(), QSize(160, 60)) << b->objectName().toStdString();
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_TRUE(b->isVisible());
        // All five lie inside the window: none is pushed into an overflow menu.
        EXPECT_LE(b->mapTo(window.get(), QPoint(160, 0)).x(), 841);
    }
}

struct Control {
    const char16_t* name;
    QString text;
    bool visible;
};

TEST_F(WindowOpens, WithEveryControlsInitialTextAndVisibility) {
    open();
    const Control controls[] = {
        {u"标签2",
         QStringLiteral("为了节约CPU，提高电脑运行速度。\n以及防止手动操作造成的不必要损失！\n"
                        "网页禁止浏览！\n如有疑问请联系客服\nhttps://maker.test "),
         true},
        {u"编辑框6", QStringLiteral("1fcs"), true},
        {u"编辑框2", QStringLiteral("0.01"), true},
        {u"编辑框3",
         QStringLiteral("一号卡密-内容为XXXXX\n二号卡密-内容为XXXXX\n三号卡密-内容为XXXXX\n"
                        "四号卡密-内容为XXXXX\n五号卡密-内容为XXXXX"),
         true},
        {u"编辑框_流转数据缓存", QString(), false},
        {u"按钮_添加", QStringLiteral("| 确认添加商品 |"), true},
        {u"标签_添加提示", QStringLiteral("| ※请先填写识别符和价格 而后添加商品内容※ |"), true},
        {u"按钮_删除", QStringLiteral("| 删除选中商品 |"), true},
        {u"按钮_清空", QStringLiteral("| 清空所有商品 |"), true},
        {u"按钮_已售出商品列表", QStringLiteral("| 已售出商品 |"), true},
        {u"按钮_超级列表框3单项删除276", QStringLiteral("单项删除"), true},
        {u"按钮_超级列表框3全清除274", QStringLiteral("清空记录"), true},
        {u"按钮_超级列表框1单项删除277", QStringLiteral("单项删除"), true},
        {u"按钮_超级列表框1全清除275", QStringLiteral("清空记录"), true},
        {u"选择框_获取历史", QStringLiteral("是否获取历史交易？"), true},
        {u"按钮_开始监控", QStringLiteral("开始监控"), true},
        {u"按钮_监控中", QString(), false},
        {u"图片框_识别部分错误", QString(), true},
        {u"图片框_识别部分错误234", QString(), true},
        {u"编辑框_识别部分错误267", QString(), false},
        {u"编辑框_邮箱服务器", QStringLiteral("@mail.test"), true},
        {u"编辑框_126账号", QStringLiteral("shop"), true},
        {u"编辑框_126密码", QStringLiteral("secret1"), true},
        {u"按钮_登陆126", QString(), true},
        {u"编辑框_分隔符271", QStringLiteral("|"), true},
        {u"透明标签10",
         QStringLiteral("  间隔符：客户付款时的说明组合（默认为“|”）\n"
                        "    例如：【1ycs|135792468】这段字符是客户在付款时说明的格式。\n"
                        "    其中|【1ycs是识别符】【|是间隔符】【135792468则是客户收货邮箱】"),
         true},
        {u"编辑框_模板识别符", QString(), true},
        {u"编辑框_店名", QString(), true},
        {u"编辑框_邮件标题", QStringLiteral("您购买的商品是[{卡密}]"), true},
        {u"编辑框_邮件正文",
         QStringLiteral("您所购买的商品内容为\n\n【{卡密}】 您的支付宝交易号是【{交易号}】\n\n"
                        "感谢您的购买!"),
         true},
        {u"选择框_发送HTML邮件", QStringLiteral("发送HTML邮件"), true},
        {u"按钮_保存邮件模板", QStringLiteral("保存模板"), true},
        {u"超级链接框3_联系客服", QStringLiteral("联系客服"), true},
        {u"标签_留言", QStringLiteral("留言"), true},
        {u"标签_底部站点", QStringLiteral("支付宝发货助手【https://maker.test】"), true},
        {u"标签_底部注意", QStringLiteral(" 注意: 本软件需挂机使用，请勿关闭。"), true},
        {u"标签_底部客服", QStringLiteral("如果用户有问题，请联系客服QQ进行解决|感谢您的支持！"),
         true},
        {u"标签_底部版本", QStringLiteral("版本:V1.1"), true},
    };
    for (const Control& c : controls) {
        const QString name = QString::fromUtf16(c.name);
        auto* w = find<QWidget>(name);
        if (!w) continue;
        EXPECT_EQ(textOf(w), c.text) << name.toStdString();
        const int page = pageOf(window->Pages(), w);
        if (page >= 0) window->Pages()->setCurrentIndex(page);
        EXPECT_EQ(w->isVisible(), c.visible) << name.toStdString();
    }
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("选择框_获取历史"))->isChecked());
}

TEST_F(WindowOpens, WithTheGroupsAndNotesOfEachPage) {
    open();
    QStringList titles;
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        titles << g->title();
    for (const char16_t* title :
         {u"|添加商品|", u"|商品内容管理|", u"| 已销售商品记录 |", u"| 监控页面 |",
          u"|| 用户留言板 ||", u"|| 扫描订单启动器 ||", u"|| SMTP发货邮箱设置 ||",
          u"|| 软件识别处理设置 ||", u"||邮件内容设置||", u"说明"}) {
        EXPECT_TRUE(titles.contains(QString::fromUtf16(title)))
            << QString::fromUtf16(title).toStdString();
    }
    QStringList labels;
    for (QLabel* l : window->findChildren<QLabel*>())
        labels << l->text();
    const QString warning =
        QStringLiteral("注意：点击【删除|清空】后将会立刻删除数据，请谨慎操作！");
    EXPECT_EQ(labels.count(warning), 2);
    EXPECT_TRUE(labels.contains(QStringLiteral(
        "点击{是否获取历史交易}"
        "之后软件扫描历史收款记录。\n\n点击【切换模式】修复部分用户支付宝多出字节问题。")));
    EXPECT_TRUE(labels.contains(QStringLiteral(
        "        邮箱服务商|【请填写发货邮箱后缀/例:@163.com/@126.com】\n"
        " 邮箱账号/邮箱密码|【输入你的发货邮箱数据，后点击测试邮箱，测试其可用性】")));
    for (const char16_t* label : {u"识别符：", u"价格：", u"| 下方输入商品内容，一行一个 |",
                                  u"|↓邮箱服务商↓|", u"邮箱账号：", u"邮箱密码：", u"间隔符："}) {
        EXPECT_TRUE(labels.contains(QString::fromUtf16(label)))
            << QString::fromUtf16(label).toStdString();
    }
    auto* inner = find<QTabWidget>(QStringLiteral("选择夹1"));
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->count(), 1);
    EXPECT_EQ(inner->tabText(0), QStringLiteral("分类添加"));
    EXPECT_TRUE(inner->widget(0)->isAncestorOf(find<QWidget>(QStringLiteral("编辑框3"))));
}

TEST_F(WindowOpens, WithCentredPriceAndSeparatorBoxes) {
    open();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("编辑框2"))->alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("编辑框_分隔符271"))->alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("编辑框3"))->verticalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOn);
}

TEST_F(WindowOpens, WithThePasswordShownAsOneStarPerCharacter) {
    open();
    auto* password = find<QLineEdit>(QStringLiteral("编辑框_126密码"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->displayText(), QStringLiteral("*******"));
    password->setText(QStringLiteral("密码ab"));
    EXPECT_EQ(password->displayText(), QStringLiteral("****"));
    EXPECT_EQ(window->MailPassword(), GBK("密码ab"));
}

struct ListLayout {
    const char16_t* name;
    std::vector<std::pair<QString, int>> columns;
};

TEST_F(WindowOpens, WithThreeReportStyleListsTheirHeadersAndWidths) {
    open();
    const ListLayout lists[] = {
        {u"超级列表框1",
         {{QStringLiteral("序号"), 50},
          {QStringLiteral("交易号"), 230},
          {QStringLiteral("日期"), 170},
          {QStringLiteral("名称备注"), 168},
          {QStringLiteral("金额"), 80},
          {QStringLiteral("状态"), 100}}},
        {u"超级列表框2",
         {{QStringLiteral("序号"), 45},
          {QStringLiteral("商品标示符"), 76},
          {QStringLiteral("商品名称/内容"), 244},
          {QStringLiteral("价格"), 70}}},
        {u"超级列表框3",
         {{QStringLiteral("序号"), 50},
          {QStringLiteral("类型"), 90},
          {QStringLiteral("商品名称/内容"), 170},
          {QStringLiteral("支付宝交易号"), 185},
          {QStringLiteral("QQ邮箱"), 120},
          {QStringLiteral("金额"), 70},
          {QStringLiteral("状态/时间"), 111}}},
    };
    for (const ListLayout& l : lists) {
        auto* view = find<QTreeView>(QString::fromUtf16(l.name));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->model()->columnCount(), static_cast<int>(l.columns.size()));
        for (int c = 0; c < static_cast<int>(l.columns.size()); ++c) {
            EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(), l.columns[c].first);
            EXPECT_EQ(view->header()->sectionSize(c), l.columns[c].second);
        }
        EXPECT_EQ(view->model()->rowCount(), 0);
        EXPECT_FALSE(view->rootIsDecorated());
        EXPECT_TRUE(view->uniformRowHeights());
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_FALSE(view->isSortingEnabled());
    }
}

// What the seller types is kept nowhere: the next run starts with the initial texts again.
TEST_F(WindowOpens, AgainWithTheInitialTextsWhateverWasTypedBefore) {
    open();
    find<QLineEdit>(QStringLiteral("编辑框_分隔符271"))->setText(QStringLiteral("#"));
    find<QLineEdit>(QStringLiteral("编辑框_126账号"))->setText(QStringLiteral("other"));
    find<QCheckBox>(QStringLiteral("选择框_获取历史"))->setChecked(true);
    closeWindow();
    open();
    EXPECT_EQ(window->Separator(), "|");
    EXPECT_EQ(window->MailAccount(), "shop");
    EXPECT_FALSE(window->HistoryChecked());
}

}  // namespace
}  // namespace qelt::test
