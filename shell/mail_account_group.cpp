#include "shell/mail_account_group.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/qt/qt_text.h"
#include "shell/controls.h"
#include "text/extract.h"

namespace qelt {

namespace {

// Shown while the box is empty, and on the pointer: the seed's initial text stays as it is.
const QString kPasswordHint = QStringLiteral("授权码，非登录密码");
const QString kPasswordTip = QStringLiteral(
    "大多数邮箱（QQ、163、126、新浪等）需要填写授权码，而不是登录密码：\n"
    "授权码在邮箱网页的设置中开启SMTP服务时获得。");

QString securityCaption(MailSecurity security) {
    switch (security) {
        case MailSecurity::StartTls:
            return QStringLiteral("STARTTLS");
        case MailSecurity::Tls:
            return QStringLiteral("SSL/TLS");
        case MailSecurity::None:
            break;
    }
    return QStringLiteral("不加密");
}

bool sameServer(const MailServerSettings& a, const MailServerSettings& b) {
    return a.server == b.server && a.port == b.port && a.security == b.security &&
           a.caFile == b.caFile;
}

}  // namespace

MailAccountGroup::MailAccountGroup(const MailDefaults& mail, QWidget* parent)
    : QGroupBox(QStringLiteral("|| SMTP发货邮箱设置 ||"), parent), caFile_(mail.server.caFile) {
    setObjectName(QStringLiteral("分组框_SMTP发货邮箱设置"));
    auto* grid = new QGridLayout(this);
    // The server row and the offer below it fit the page's height only closely spaced.
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(9, 2, 9, 4);
    QLabel* providerLabel =
        makeLabel(this, QStringLiteral("标签_邮箱服务商"), QStringLiteral("|↓邮箱服务商↓|"));
    provider_ =
        makeLineEdit(this, QStringLiteral("编辑框_邮箱服务器"), mail.provider, providerLabel);
    grid->addWidget(providerLabel, 0, 0);
    grid->addWidget(provider_, 1, 0);

    QLabel* accountLabel =
        makeLabel(this, QStringLiteral("标签_邮箱账号"), QStringLiteral("邮箱账号："));
    account_ = makeLineEdit(this, QStringLiteral("编辑框_126账号"), mail.account, accountLabel);
    QLabel* passwordLabel =
        makeLabel(this, QStringLiteral("标签_邮箱密码"), QStringLiteral("邮箱密码："));
    password_ = makeLineEdit(this, QStringLiteral("编辑框_126密码"), mail.password, passwordLabel);
    password_->setEchoMode(QLineEdit::Password);
    // One "*" for each character, whatever the style would draw.
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    password_->setPlaceholderText(kPasswordHint);
    password_->setToolTip(kPasswordTip);
    password_->setAccessibleDescription(kPasswordTip);
    auto* boxes = new QGridLayout;
    boxes->addWidget(accountLabel, 0, 0);
    boxes->addWidget(account_, 0, 1);
    boxes->addWidget(passwordLabel, 1, 0);
    boxes->addWidget(password_, 1, 1);
    grid->addLayout(boxes, 0, 1, 2, 1);

    mailTest_ = makePictureButton(this, QStringLiteral("按钮_登陆126"), Picture::MailTest,
                                  QStringLiteral("测试邮箱"));
    mailTest_->setFixedSize(mailTest_->iconSize() + QSize(6, 6));
    grid->addWidget(mailTest_, 0, 2, 2, 1);

    grid->addWidget(makeServerRow(), 2, 0, 1, 3);
    oauthNote_ =
        makeLabel(this, QStringLiteral("标签_OAuth说明"),
                  QStringLiteral("Outlook、Hotmail、Live 邮箱自2024年9月起只接受OAuth登录，"
                                 "不再接受密码或应用密码，本程序无法用它们发货："
                                 "请换用QQ、163、126等邮箱。"));
    oauthNote_->setWordWrap(true);
    oauthNote_->setStyleSheet(QStringLiteral("color: #c01c28;"));
    grid->addWidget(oauthNote_, 3, 0, 1, 3);
    showPasswordHint();
    server_->setText(platform::gbkToQString(mail.server.server));
    port_->setText(QString::number(mail.server.port));
    security_->setCurrentIndex(security_->findData(
        QString::fromLatin1(MailSecurityName(mail.server.security).data(),
                            qsizetype(MailSecurityName(mail.server.security).size()))));
    // The settings as they were saved: a suffix fills the boxes only when the seller types it.
    showImpliedServer();
    followsProvider_ = server_->text().trimmed().isEmpty() ||
                       holds(MailPresetFor(platform::qstringToGbk(provider_->text())));
    offerPreset();
    told_ = Server();

    grid->addWidget(
        makeNote(this, QStringLiteral("分组框_邮箱设置说明"),
                 QStringLiteral(
                     "        邮箱服务商|【请填写发货邮箱后缀/例:@163.com/@126.com】\n"
                     " 邮箱账号/邮箱密码|【输入你的发货邮箱数据，后点击测试邮箱，测试其可用性】")),
        4, 0, 1, 3);
    grid->addWidget(makeBackupRow(mail), 5, 0, 1, 3);

    connect(provider_, &QLineEdit::textEdited, this, &MailAccountGroup::providerEdited);
    // Told once an edit is over, not at each keystroke: a delivery mail must not go to a host
    // half typed.
    for (QLineEdit* box : {provider_, server_, port_}) {
        connect(box, &QLineEdit::editingFinished, this, &MailAccountGroup::TellIfChanged);
    }
    connect(server_, &QLineEdit::textEdited, this, &MailAccountGroup::editedByHand);
    connect(port_, &QLineEdit::textEdited, this, &MailAccountGroup::editedByHand);
    connect(security_, &QComboBox::activated, this, [this] {
        editedByHand();
        TellIfChanged();
    });
    connect(takePreset_, &QPushButton::clicked, this, [this] {
        if (const auto preset = MailPresetFor(platform::qstringToGbk(provider_->text()))) {
            showServer(*preset);
        }
        followsProvider_ = true;
        offerPreset();
        TellIfChanged();
    });
}

QWidget* MailAccountGroup::makeServerRow() {
    auto* row = new QWidget(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    QLabel* serverLabel =
        makeLabel(row, QStringLiteral("标签_SMTP服务器"), QStringLiteral("SMTP服务器："));
    server_ = makeLineEdit(row, QStringLiteral("编辑框_SMTP服务器"), {}, serverLabel);
    QLabel* portLabel = makeLabel(row, QStringLiteral("标签_SMTP端口"), QStringLiteral("端口："));
    port_ = makeLineEdit(row, QStringLiteral("编辑框_SMTP端口"), {}, portLabel);
    port_->setValidator(new QIntValidator(1, 65535, port_));
    port_->setFixedWidth(56);
    QLabel* securityLabel =
        makeLabel(row, QStringLiteral("标签_加密方式"), QStringLiteral("加密："));
    security_ = new QComboBox(row);
    security_->setObjectName(QStringLiteral("组合框_加密方式"));
    security_->setAccessibleName(securityLabel->text());
    securityLabel->setBuddy(security_);
    for (const MailSecurity mode :
         {MailSecurity::StartTls, MailSecurity::Tls, MailSecurity::None}) {
        const std::string_view name = MailSecurityName(mode);
        security_->addItem(securityCaption(mode),
                           QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    grid->addWidget(serverLabel, 0, 0);
    grid->addWidget(server_, 0, 1);
    grid->addWidget(portLabel, 0, 2);
    grid->addWidget(port_, 0, 3);
    grid->addWidget(securityLabel, 0, 4);
    grid->addWidget(security_, 0, 5);

    presetNote_ = makeLabel(row, QStringLiteral("标签_推荐服务器"), {});
    takePreset_ =
        makeButton(row, QStringLiteral("按钮_使用推荐服务器"), QStringLiteral("使用推荐"));
    grid->addWidget(presetNote_, 1, 0, 1, 5);
    grid->addWidget(takePreset_, 1, 5);
    // A line of text high, like the note beside it.
    takePreset_->setFlat(true);
    takePreset_->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); padding: 0 4px; }"));
    takePreset_->setFixedHeight(presetNote_->sizeHint().height() + 2);
    presetNote_->hide();
    takePreset_->hide();
    return row;
}

QWidget* MailAccountGroup::makeBackupRow(const MailDefaults& mail) {
    backupServer_ = mail.backupServer;
    backupPort_ = mail.backupPort;
    backupSecurity_ = mail.backupSecurity;
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("分组_备用邮箱"));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setVerticalSpacing(1);
    QLabel* providerLabel =
        makeLabel(row, QStringLiteral("标签_备用邮箱服务商"), QStringLiteral("备用邮箱（选填）："));
    backupProvider_ = makeLineEdit(row, QStringLiteral("编辑框_备用邮箱服务商"),
                                   mail.backupProvider, providerLabel);
    backupProvider_->setPlaceholderText(QStringLiteral("例:@163.com"));
    QLabel* accountLabel =
        makeLabel(row, QStringLiteral("标签_备用邮箱账号"), QStringLiteral("账号："));
    backupAccount_ =
        makeLineEdit(row, QStringLiteral("编辑框_备用邮箱账号"), mail.backupAccount, accountLabel);
    QLabel* passwordLabel =
        makeLabel(row, QStringLiteral("标签_备用邮箱密码"), QStringLiteral("密码："));
    backupPassword_ = makeLineEdit(row, QStringLiteral("编辑框_备用邮箱密码"), mail.backupPassword,
                                   passwordLabel);
    backupPassword_->setEchoMode(QLineEdit::Password);
    backupPassword_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    backupPassword_->setPlaceholderText(kPasswordHint);
    backupPassword_->setToolTip(kPasswordTip);
    backupTest_ = makeButton(row, QStringLiteral("按钮_测试备用邮箱"), QStringLiteral("测试"));
    backupTest_->setToolTip(QStringLiteral("用备用邮箱的账号和密码登录一次"));
    backupNote_ = makeLabel(row, QStringLiteral("标签_备用邮箱说明"), {});
    backupNote_->setWordWrap(true);
    backupNote_->setToolTip(QStringLiteral(
        "主邮箱连接失败、登录失败或拒收时，发货邮件改由备用邮箱发送（可能已发出的邮件不会再发）；"
        "一小时后或下次启动时再试主邮箱。服务器可在 qelt.ini 中用 BackupMailServer 等设置。"));
    grid->addWidget(providerLabel, 0, 0);
    grid->addWidget(backupProvider_, 0, 1);
    grid->addWidget(accountLabel, 0, 2);
    grid->addWidget(backupAccount_, 0, 3);
    grid->addWidget(passwordLabel, 0, 4);
    grid->addWidget(backupPassword_, 0, 5);
    grid->addWidget(backupTest_, 0, 6);
    grid->addWidget(backupNote_, 1, 0, 1, 7);
    connect(backupProvider_, &QLineEdit::textChanged, this, &MailAccountGroup::showBackupServer);
    connect(backupAccount_, &QLineEdit::textChanged, this, &MailAccountGroup::showBackupServer);
    showBackupServer();
    return row;
}

Text MailAccountGroup::BackupProvider() const {
    return platform::qstringToGbk(backupProvider_->text().trimmed());
}

Text MailAccountGroup::BackupAccount() const {
    return platform::qstringToGbk(backupAccount_->text().trimmed());
}

Text MailAccountGroup::BackupPassword() const {
    return platform::qstringToGbk(backupPassword_->text());
}

MailServerSettings MailAccountGroup::BackupServer() const {
    return MakeBackupMailServer(BackupProvider(), backupServer_, backupPort_, backupSecurity_,
                                caFile_);
}

// Which server the second account logs in to, and when its mails go: the seller has no boxes
// for its server, so the note says what the suffix gave.
void MailAccountGroup::showBackupServer() {
    if (BackupAccount().empty()) {
        backupNote_->setText(
            QStringLiteral("主邮箱登录失败或拒收时，发货邮件改由备用邮箱发送；不填则不使用。"));
        return;
    }
    const MailServerSettings server = BackupServer();
    backupNote_->setText(
        QStringLiteral("备用邮箱服务器：%1  端口 %2  %3；主邮箱未能发出的邮件由它发送")
            .arg(platform::gbkToQString(MailHost(BackupProvider(), server)))
            .arg(server.port)
            .arg(securityCaption(server.security)));
}

MailServerSettings MailAccountGroup::Server() const {
    return MakeMailServerSettings(platform::qstringToGbk(server_->text()), port_->text().toInt(),
                                  platform::qstringToGbk(security_->currentData().toString()),
                                  caFile_);
}

bool MailAccountGroup::holds(const std::optional<MailPreset>& preset) const {
    if (!preset) return false;
    const MailServerSettings now = Server();
    return now.server == preset->server && now.port == preset->port &&
           now.security == preset->security;
}

void MailAccountGroup::showServer(const MailPreset& preset) {
    server_->setText(platform::gbkToQString(preset.server));
    port_->setText(QString::number(preset.port));
    security_->setCurrentIndex(security_->findData(
        QString::fromLatin1(MailSecurityName(preset.security).data(),
                            qsizetype(MailSecurityName(preset.security).size()))));
}

// What an empty server box stands for (MailHost).
void MailAccountGroup::showImpliedServer() {
    const Text provider = platform::qstringToGbk(provider_->text());
    server_->setPlaceholderText(platform::gbkToQString("smtp." + textAfterLast(provider, "@")));
}

// Each key typed: a suffix half typed ("@16") may name no provider yet, and the boxes wait
// for the whole one.
void MailAccountGroup::providerEdited(const QString& text) {
    showImpliedServer();
    showPasswordHint();
    const std::optional<MailPreset> preset = MailPresetFor(platform::qstringToGbk(text));
    if (preset && (followsProvider_ || server_->text().trimmed().isEmpty())) {
        showServer(*preset);
        followsProvider_ = true;
    }
    offerPreset();
}

// Microsoft's mailboxes take OAuth alone since September 2024: no password, nor an app
// password, and no 授权码 either, so none is suggested for them.
bool MailAccountGroup::NeedsOAuth(const QString& provider) {
    const QString domain = provider.trimmed().section(u'@', -1).toLower();
    for (const char* microsoft :
         {"outlook.com", "hotmail.com", "live.com", "outlook.cn", "msn.com"}) {
        if (domain == QLatin1String(microsoft)) return true;
    }
    return false;
}

void MailAccountGroup::showPasswordHint() {
    const bool oauth = NeedsOAuth(provider_->text());
    oauthNote_->setVisible(oauth);
    password_->setPlaceholderText(oauth ? QString() : kPasswordHint);
    password_->setToolTip(oauth ? oauthNote_->text() : kPasswordTip);
    password_->setAccessibleDescription(password_->toolTip());
}

// The seller's own values, unless they are the provider's anyway; an empty server box
// follows the provider again.
void MailAccountGroup::editedByHand() {
    followsProvider_ = server_->text().trimmed().isEmpty() ||
                       holds(MailPresetFor(platform::qstringToGbk(provider_->text())));
    offerPreset();
}

// The provider's own values beside the seller's, when the two differ.
void MailAccountGroup::offerPreset() {
    const std::optional<MailPreset> preset =
        MailPresetFor(platform::qstringToGbk(provider_->text()));
    const bool differs = preset && !server_->text().trimmed().isEmpty() && !holds(preset);
    if (differs) {
        presetNote_->setText(QStringLiteral("该邮箱推荐：%1  端口 %2  %3")
                                 .arg(platform::gbkToQString(preset->server))
                                 .arg(preset->port)
                                 .arg(securityCaption(preset->security)));
    }
    presetNote_->setVisible(differs);
    takePreset_->setVisible(differs);
}

void MailAccountGroup::TellIfChanged() {
    const MailServerSettings now = Server();
    if (sameServer(now, told_)) return;
    told_ = now;
    if (changed_) changed_();
}

}  // namespace qelt
