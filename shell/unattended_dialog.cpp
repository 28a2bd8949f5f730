#include "shell/unattended_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "alerts/daily_digest.h"
#include "alerts/webhook_push.h"
#include "platform/qt/qt_text.h"
#include "settings/setting_escape.h"
#include "shell/controls.h"

namespace qelt {

namespace {

QLabel* wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// The kinds in the order of the kind box.
constexpr PushKind kKinds[] = {PushKind::Json, PushKind::Form, PushKind::Text, PushKind::Get};

int kindIndex(PushKind kind) {
    for (int i = 0; i < 4; ++i)
        if (kKinds[i] == kind) return i;
    return 0;
}

}  // namespace

UnattendedDialog::UnattendedDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("对话框_挂机设置"));
    setWindowTitle(QStringLiteral("挂机设置"));
    // Two columns: the start and the mails on the left, the phone push and the digest on
    // the right, so that the dialog fits a laptop's screen in height.
    auto* whole = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    whole->addLayout(columns);
    auto* layout = new QVBoxLayout;
    columns->addLayout(layout);

    QGroupBox* start =
        makeGroup(this, QStringLiteral("分组框_挂机启动"), QStringLiteral("|| 启动与密码 ||"));
    auto* startLayout = new QVBoxLayout(start);
    rememberPassword_ =
        makeCheckBox(start, QStringLiteral("选择框_记住密码"), QStringLiteral("记住密码"));
    passwordPlace_ = wrapped(makeLabel(start, QStringLiteral("标签_密码保存位置"), {}));
    autostart_ = makeCheckBox(start, QStringLiteral("选择框_登录后自动启动"),
                              QStringLiteral("登录后自动启动"));
    startMonitoring_ = makeCheckBox(start, QStringLiteral("选择框_启动后自动开始监控"),
                                    QStringLiteral("启动后自动开始监控"));
    QLabel* note = wrapped(makeLabel(
        start, QStringLiteral("标签_挂机说明"),
        QStringLiteral("“登录后自动启动”在有人登录桌面时启动本程序（桌面密钥环随登录一起打开）。"
                       "电脑重启后无人登录时，本程序不会运行：要在无人值守时继续为买家发货，"
                       "请开启系统的自动登录，或在服务器上使用无窗口的服务 qelt-headless"
                       "（见“使用帮助”）。")));
    for (QWidget* w : {static_cast<QWidget*>(rememberPassword_),
                       static_cast<QWidget*>(passwordPlace_), static_cast<QWidget*>(autostart_),
                       static_cast<QWidget*>(startMonitoring_), static_cast<QWidget*>(note)})
        startLayout->addWidget(w);
    layout->addWidget(start);

    QGroupBox* alerts =
        makeGroup(this, QStringLiteral("分组框_提醒设置"), QStringLiteral("|| 提醒与登录 ||"));
    auto* form = new QFormLayout(alerts);
    QLabel* alertLabel =
        makeLabel(alerts, QStringLiteral("标签_提醒邮箱"), QStringLiteral("提醒邮箱："));
    alertAddress_ = makeLineEdit(alerts, QStringLiteral("编辑框_提醒邮箱"), {}, alertLabel);
    alertAddress_->setPlaceholderText(QStringLiteral("留空：发到发货邮箱自己"));
    form->addRow(alertLabel, alertAddress_);
    QLabel* stockLabel =
        makeLabel(alerts, QStringLiteral("标签_库存提醒"), QStringLiteral("库存提醒："));
    stockLow_ = new QSpinBox(alerts);
    stockLow_->setObjectName(QStringLiteral("数值框_库存提醒"));
    stockLow_->setAccessibleName(stockLabel->text());
    stockLow_->setRange(0, 100000);
    stockLow_->setPrefix(QStringLiteral("剩余 "));
    stockLow_->setSuffix(QStringLiteral(" 个卡密时提醒"));
    stockLabel->setBuddy(stockLow_);
    form->addRow(stockLabel, stockLow_);
    QLabel* jitterLabel =
        makeLabel(alerts, QStringLiteral("标签_扫描随机延长"), QStringLiteral("扫描间隔："));
    pollJitter_ = new QSpinBox(alerts);
    pollJitter_->setObjectName(QStringLiteral("数值框_扫描随机延长"));
    pollJitter_->setAccessibleName(jitterLabel->text());
    pollJitter_->setRange(0, 60);
    pollJitter_->setPrefix(QStringLiteral("10 秒外随机多等 0 至 "));
    pollJitter_->setSuffix(QStringLiteral(" 秒"));
    pollJitter_->setSpecialValueText(QStringLiteral("固定 10 秒"));
    pollJitter_->setToolTip(QStringLiteral(
        "每次读取交易记录之间的等待随机延长，读取不显得机械；保存后从下次启动起生效"));
    jitterLabel->setBuddy(pollJitter_);
    form->addRow(jitterLabel, pollJitter_);
    saleNotice_ = makeCheckBox(alerts, QStringLiteral("选择框_销售邮件"),
                               QStringLiteral("每笔销售发一封提醒邮件（不含卡密）"));
    form->addRow(saleNotice_);
    saleTrayNotice_ = makeCheckBox(alerts, QStringLiteral("选择框_销售托盘通知"),
                                   QStringLiteral("每笔销售在托盘弹出通知"));
    form->addRow(saleTrayNotice_);
    keepSignIn_ = makeCheckBox(alerts, QStringLiteral("选择框_保持登录"),
                               QStringLiteral("程序重启后保持支付宝登录"));
    form->addRow(keepSignIn_);
    form->addRow(wrapped(makeLabel(alerts, QStringLiteral("标签_提醒生效"),
                                   QStringLiteral("提醒邮箱、库存提醒、销售邮件和保持登录"
                                                  "保存后从下次启动起生效。"))));
    layout->addWidget(alerts);
    layout->addStretch();
    auto* right = new QVBoxLayout;
    columns->addLayout(right);
    addPushGroup(right);
    right->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    whole->addWidget(buttons);
    setMinimumWidth(900);

    connect(rememberPassword_, &QCheckBox::toggled, this,
            [this](bool on) { PasswordRemembered(on); });
    PasswordRemembered(false);
}

void UnattendedDialog::Load(const Settings& settings, bool autostartEntry) {
    const bool remembered = settings.IntValue("RememberPassword") != 0;
    rememberPassword_->setChecked(remembered);
    autostart_->setChecked(autostartEntry);
    startMonitoring_->setChecked(settings.IntValue("StartMonitoring") != 0);
    alertAddress_->setText(platform::gbkToQString(settings.Value("AlertMailAddress")));
    saleNotice_->setChecked(settings.IntValue("SaleNotice") != 0);
    saleTrayNotice_->setChecked(settings.IntValue("SaleTrayNotice") != 0);
    keepSignIn_->setChecked(settings.IntValue("KeepSignIn") != 0);
    stockLow_->setValue(settings.IntValue("StockLowThreshold"));
    const PushSettings push = PushSettings::From(settings);
    pushAddress_->setText(platform::gbkToQString(push.address));
    showPushTarget();
    pushKind_->setCurrentIndex(kindIndex(push.kind));
    pushBody_->setText(
        platform::gbkToQString(push.body.empty() ? PushBodyFor(push.kind) : push.body));
    // The preset whose shape the settings hold, or 自定义.
    pushPreset_->setCurrentIndex(0);
    const auto presets = PushPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].kind == push.kind &&
            pushBody_->text() == QString::fromUtf8(presets[i].body)) {
            pushPreset_->setCurrentIndex(static_cast<int>(i) + 1);
            pushShape_->setText(QStringLiteral("地址形如 ") +
                                QString::fromUtf8(presets[i].addressShape));
            break;
        }
    }
    const DigestSettings digest = DigestSettings::From(settings);
    digest_->setChecked(settings.IntValue("DailyDigest") != 0);
    digestTime_->setTime(QTime(digest.hour, digest.minute));
    digestTime_->setEnabled(digest_->isChecked());
    pollJitter_->setValue(PollJitterMsOf(settings) / 1000);
    PasswordRemembered(remembered);
}

void UnattendedDialog::addPushGroup(QVBoxLayout* layout) {
    QGroupBox* push = makeGroup(this, QStringLiteral("分组框_手机推送"),
                                QStringLiteral("|| 手机推送与每日汇总 ||"));
    auto* form = new QFormLayout(push);
    QLabel* addressLabel =
        makeLabel(push, QStringLiteral("标签_推送地址"), QStringLiteral("推送地址："));
    pushAddress_ = makeLineEdit(push, QStringLiteral("编辑框_推送地址"), {}, addressLabel);
    // The address holds the service's key: shown as dots, like a password.
    pushAddress_->setEchoMode(QLineEdit::Password);
    pushAddress_->setPlaceholderText(QStringLiteral("留空：不推送"));
    form->addRow(addressLabel, pushAddress_);
    pushTarget_ = wrapped(makeLabel(push, QStringLiteral("标签_推送去向"), {}));
    form->addRow(pushTarget_);
    QLabel* presetLabel =
        makeLabel(push, QStringLiteral("标签_推送格式"), QStringLiteral("推送格式："));
    pushPreset_ = new QComboBox(push);
    pushPreset_->setObjectName(QStringLiteral("下拉框_推送格式"));
    pushPreset_->setAccessibleName(presetLabel->text());
    pushPreset_->addItem(QStringLiteral("自定义"));
    for (const PushPreset& preset : PushPresets())
        pushPreset_->addItem(QString::fromUtf8(preset.name));
    presetLabel->setBuddy(pushPreset_);
    form->addRow(presetLabel, pushPreset_);
    pushShape_ = wrapped(makeLabel(push, QStringLiteral("标签_推送地址格式"), {}));
    form->addRow(pushShape_);
    QLabel* kindLabel =
        makeLabel(push, QStringLiteral("标签_请求方式"), QStringLiteral("请求方式："));
    pushKind_ = new QComboBox(push);
    pushKind_->setObjectName(QStringLiteral("下拉框_请求方式"));
    pushKind_->setAccessibleName(kindLabel->text());
    pushKind_->addItems({QStringLiteral("POST JSON"), QStringLiteral("POST 表单"),
                         QStringLiteral("POST 纯文本"), QStringLiteral("GET（文字写在网址里）")});
    kindLabel->setBuddy(pushKind_);
    form->addRow(kindLabel, pushKind_);
    QLabel* bodyLabel =
        makeLabel(push, QStringLiteral("标签_推送内容"), QStringLiteral("请求内容："));
    pushBody_ = makeLineEdit(push, QStringLiteral("编辑框_推送内容"), {}, bodyLabel);
    pushBody_->setPlaceholderText(QStringLiteral("{title} 换成提醒的标题，{text} 换成提醒的内容"));
    form->addRow(bodyLabel, pushBody_);
    digest_ = makeCheckBox(push, QStringLiteral("选择框_每日汇总"),
                           QStringLiteral("每天发一封汇总邮件到提醒邮箱（销售、待处理、库存、"
                                          "状态变化；不含卡密）"));
    form->addRow(digest_);
    QLabel* timeLabel =
        makeLabel(push, QStringLiteral("标签_汇总时间"), QStringLiteral("汇总时间："));
    digestTime_ = new QTimeEdit(push);
    digestTime_->setObjectName(QStringLiteral("时间框_汇总时间"));
    digestTime_->setAccessibleName(timeLabel->text());
    digestTime_->setDisplayFormat(QStringLiteral("HH:mm"));
    timeLabel->setBuddy(digestTime_);
    form->addRow(timeLabel, digestTime_);
    form->addRow(wrapped(makeLabel(
        push, QStringLiteral("标签_推送说明"),
        QStringLiteral(
            "店铺出问题、恢复、库存不足时推送（同一状态一小时内最多一次），不含卡密和密码；"
            "失败记在“状态记录”中。保存后从下次启动起生效。"))));
    layout->addWidget(push);
    connect(pushPreset_, &QComboBox::activated, this, [this](int index) { presetChosen(index); });
    connect(pushAddress_, &QLineEdit::textChanged, this, [this] { showPushTarget(); });
    connect(digest_, &QCheckBox::toggled, digestTime_, &QWidget::setEnabled);
    digestTime_->setEnabled(false);
}

void UnattendedDialog::presetChosen(int index) {
    const auto presets = PushPresets();
    if (index < 1 || index > static_cast<int>(presets.size())) {
        pushShape_->clear();
        return;
    }
    const PushPreset& preset = presets[static_cast<std::size_t>(index - 1)];
    pushKind_->setCurrentIndex(kindIndex(preset.kind));
    pushBody_->setText(QString::fromUtf8(preset.body));
    pushShape_->setText(QStringLiteral("地址形如 ") + QString::fromUtf8(preset.addressShape));
    // Told as the seller's own edits are, for whoever saves them.
    emit pushKind_->activated(pushKind_->currentIndex());
    emit pushBody_->editingFinished();
}

void UnattendedDialog::showPushTarget() {
    const Text masked = MaskedPushAddress(platform::qstringToGbk(pushAddress_->text()));
    pushTarget_->setText(masked.empty()
                             ? QStringLiteral("未设置手机推送")
                             : QStringLiteral("推送到 ") + platform::gbkToQString(masked));
}

PushKind UnattendedDialog::PushKindChosen() const {
    return kKinds[std::clamp(pushKind_->currentIndex(), 0, 3)];
}

void UnattendedDialog::PasswordRemembered(bool on) {
    autostart_->setEnabled(on);
    startMonitoring_->setEnabled(on);
}

}  // namespace qelt
