#include "shell/settings_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/browser_frame.h"
#include "shell/controls.h"
#include "shell/mail_template_editor.h"
#include "shell/unattended_dialog.h"

namespace qelt {

SettingsPage::SettingsPage(BrowserFactory& browsers, const MailDefaults& mail,
                           const QUrl& announcementPage, QWidget* parent)
    : QWidget(parent) {
    // The page's groups need more height than a small screen's window has (and the server
    // row's offer adds a line): there the page scrolls instead of cutting its notes off.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("滚动框_设置页"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    auto* layout = new QHBoxLayout(inner);
    auto* left = new QVBoxLayout;
    mailGroup_ = new MailAccountGroup(mail, this);
    provider_ = mailGroup_->ProviderBox();
    account_ = mailGroup_->AccountBox();
    password_ = mailGroup_->PasswordBox();
    mailTest_ = mailGroup_->TestButton();
    left->addWidget(mailGroup_);
    left->addWidget(makeSeparatorGroup());
    announcement_ =
        new BrowserFrame(browsers, announcementPage, BrowserFrame::Loading::OnFirstShow, this);
    announcement_->setObjectName(QStringLiteral("超文本浏览框2_公告网页288"));
    announcement_->setAccessibleName(QStringLiteral("公告网页"));
    announcement_->setFixedSize(472, 128);
    left->addWidget(announcement_, 0, Qt::AlignLeft);
    // Height to spare goes below the groups, not into gaps between their rows.
    left->addStretch(1);
    layout->addLayout(left, 3);
    layout->addWidget(makeMailContentGroup(), 1);
}

QWidget* SettingsPage::makeSeparatorGroup() {
    QGroupBox* group = makeGroup(this, QStringLiteral("分组框_软件识别处理设置"),
                                 QStringLiteral("|| 软件识别处理设置 ||"));
    auto* layout = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    QLabel* label = makeLabel(group, QStringLiteral("标签_间隔符"), QStringLiteral("间隔符："));
    separator_ =
        makeLineEdit(group, QStringLiteral("编辑框_分隔符271"), QStringLiteral("|"), label);
    separator_->setAlignment(Qt::AlignCenter);
    separator_->setFixedWidth(60);
    row->addWidget(label);
    row->addWidget(separator_);
    row->addStretch(1);
    unattendedButton_ =
        makeButton(group, QStringLiteral("按钮_挂机设置"), QStringLiteral("挂机设置…"));
    unattendedButton_->setToolTip(
        QStringLiteral("记住密码、登录后自动启动、启动后自动开始监控、提醒邮箱和库存提醒"));
    row->addWidget(unattendedButton_);
    unattended_ = new UnattendedDialog(this);
    connect(unattendedButton_, &QPushButton::clicked, unattended_, &QDialog::open);
    layout->addLayout(row);
    QLabel* help = makeLabel(
        group, QStringLiteral("透明标签10"),
        QStringLiteral("  间隔符：客户付款时的说明组合（默认为“|”）\n"
                       "    例如：【1ycs|135792468】这段字符是客户在付款时说明的格式。\n"
                       "    其中|【1ycs是识别符】【|是间隔符】【135792468则是客户收货邮箱】"));
    layout->addWidget(help);
    closeToTray_ = makeCheckBox(group, QStringLiteral("选择框_关闭到托盘"),
                                QStringLiteral("关闭窗口时收到托盘，继续监控"));
    closeToTray_->setToolTip(
        QStringLiteral("勾选后，关闭窗口只把它收到系统托盘，监控和发货照常进行；"
                       "从托盘菜单“退出”才结束程序。桌面没有托盘时照常关闭。"));
    layout->addWidget(closeToTray_);
    return group;
}

QWidget* SettingsPage::makeMailContentGroup() {
    QGroupBox* group =
        makeGroup(this, QStringLiteral("分组框_邮件内容设置"), QStringLiteral("||邮件内容设置||"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    mailTemplates_ = new MailTemplateEditor(group);
    layout->addWidget(mailTemplates_);
    return group;
}

}  // namespace qelt
