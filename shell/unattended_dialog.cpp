#include "shell/unattended_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/qt/qt_text.h"
#include "shell/controls.h"

namespace qelt {

namespace {

QLabel* wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

}  // namespace

UnattendedDialog::UnattendedDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("对话框_挂机设置"));
    setWindowTitle(QStringLiteral("挂机设置"));
    auto* layout = new QVBoxLayout(this);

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

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(460);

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
    pollJitter_->setValue(PollJitterMsOf(settings) / 1000);
    PasswordRemembered(remembered);
}

void UnattendedDialog::PasswordRemembered(bool on) {
    autostart_->setEnabled(on);
    startMonitoring_->setEnabled(on);
}

}  // namespace qelt
