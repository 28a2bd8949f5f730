#include "shell/settings_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/browser_frame.h"
#include "shell/controls.h"
#include "shell/mail_template_editor.h"

namespace qelt {

SettingsPage::SettingsPage(BrowserFactory& browsers, const MailDefaults& mail,
                           const QUrl& announcementPage, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(makeMailGroup(mail));
    left->addWidget(makeSeparatorGroup());
    announcement_ =
        new BrowserFrame(browsers, announcementPage, BrowserFrame::Loading::OnFirstShow, this);
    announcement_->setObjectName(QStringLiteral("超文本浏览框2_公告网页288"));
    announcement_->setAccessibleName(QStringLiteral("公告网页"));
    announcement_->setFixedSize(472, 128);
    left->addWidget(announcement_, 0, Qt::AlignLeft);
    layout->addLayout(left, 3);
    layout->addWidget(makeMailContentGroup(), 1);
}

QWidget* SettingsPage::makeMailGroup(const MailDefaults& mail) {
    QGroupBox* group = makeGroup(this, QStringLiteral("分组框_SMTP发货邮箱设置"),
                                 QStringLiteral("|| SMTP发货邮箱设置 ||"));
    auto* grid = new QGridLayout(group);
    QLabel* providerLabel =
        makeLabel(group, QStringLiteral("标签_邮箱服务商"), QStringLiteral("|↓邮箱服务商↓|"));
    provider_ =
        makeLineEdit(group, QStringLiteral("编辑框_邮箱服务器"), mail.provider, providerLabel);
    grid->addWidget(providerLabel, 0, 0);
    grid->addWidget(provider_, 1, 0);

    QLabel* accountLabel =
        makeLabel(group, QStringLiteral("标签_邮箱账号"), QStringLiteral("邮箱账号："));
    account_ = makeLineEdit(group, QStringLiteral("编辑框_126账号"), mail.account, accountLabel);
    QLabel* passwordLabel =
        makeLabel(group, QStringLiteral("标签_邮箱密码"), QStringLiteral("邮箱密码："));
    password_ = makeLineEdit(group, QStringLiteral("编辑框_126密码"), mail.password, passwordLabel);
    password_->setEchoMode(QLineEdit::Password);
    // One "*" for each character, whatever the style would draw.
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto* boxes = new QGridLayout;
    boxes->addWidget(accountLabel, 0, 0);
    boxes->addWidget(account_, 0, 1);
    boxes->addWidget(passwordLabel, 1, 0);
    boxes->addWidget(password_, 1, 1);
    grid->addLayout(boxes, 0, 1, 2, 1);

    mailTest_ = makePictureButton(group, QStringLiteral("按钮_登陆126"), Picture::MailTest,
                                  QStringLiteral("测试邮箱"));
    mailTest_->setFixedSize(mailTest_->iconSize() + QSize(6, 6));
    grid->addWidget(mailTest_, 0, 2, 2, 1);

    grid->addWidget(
        makeNote(group, QStringLiteral("分组框_邮箱设置说明"),
                 QStringLiteral(
                     "        邮箱服务商|【请填写发货邮箱后缀/例:@163.com/@126.com】\n"
                     " 邮箱账号/邮箱密码|【输入你的发货邮箱数据，后点击测试邮箱，测试其可用性】")),
        2, 0, 1, 3);
    return group;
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
    layout->addLayout(row);
    QLabel* help = makeLabel(
        group, QStringLiteral("透明标签10"),
        QStringLiteral("  间隔符：客户付款时的说明组合（默认为“|”）\n"
                       "    例如：【1ycs|135792468】这段字符是客户在付款时说明的格式。\n"
                       "    其中|【1ycs是识别符】【|是间隔符】【135792468则是客户收货邮箱】"));
    layout->addWidget(help);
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
