#include "shell/kept_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>

#include "platform/base/codepage.h"
#include "platform/qt/keyring.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "settings/setting_escape.h"
#include "shell/autostart_entry.h"
#include "shell/mail_account_group.h"
#include "shell/main_window.h"
#include "shell/monitor_page.h"
#include "shell/settings_saver.h"
#include "shell/unattended_dialog.h"

namespace qelt {

namespace {

Text gbk(const QString& text) {
    return platform::qstringToGbk(text);
}

}  // namespace

KeptSettings::KeptSettings(MainWindow& window, SettingsSaver& saver, platform::Keyring& keyring,
                           const Settings& settings, Text dataFolder, QString program)
    : QObject(&window),
      window_(window),
      saver_(saver),
      keyring_(keyring),
      dataFolder_(std::move(dataFolder)),
      program_(std::move(program)) {
    UnattendedDialog& dialog = *window_.Unattended();
    dialog.PasswordPlace()->setText(QStringLiteral("勾选后，邮箱密码保存在") +
                                    platform::gbkToQString(keyring_.Where()) +
                                    QStringLiteral("，不写入任何文件；取消勾选即从中删除。"));
    MailAccountGroup& group = *window_.MailServerGroup();
    first_ = {[this] { return passwordAccount(); }, [this] { return window_.MailPassword(); }, {}};
    // The second account's under its own address, so the two never take each other's place.
    backup_ = {[&group] { return group.BackupAccount().empty() ? Text() : group.BackupAddress(); },
               [&group] { return group.BackupPassword(); },
               {}};
    // The password of the environment (QELT_MAIL_PASSWORD, QELT_BACKUP_MAIL_PASSWORD) wins over
    // the kept one.
    if (settings.IntValue("RememberPassword") != 0) {
        const auto read = [this](Kept& kept, QLineEdit* box) {
            const Text account = kept.account();
            if (account.empty() || !box->text().isEmpty()) return;
            if (const std::optional<Text> password = keyring_.Read(account)) {
                box->setText(platform::gbkToQString(*password));
                kept.keptFor = account;
            }
        };
        read(first_, window_.MailPasswordBox());
        read(backup_, group.BackupPasswordBox());
    }

    const auto saveOnEdit = [this](QLineEdit* box, const char* name, bool escaped) {
        connect(box, &QLineEdit::editingFinished, this, [this, box, name, escaped] {
            const Text value = gbk(box->text());
            saver_.Save({{name, escaped ? EscapeSettingValue(value) : value}});
        });
    };
    saveOnEdit(window_.MailProviderBox(), "DefaultMailProvider", false);
    saveOnEdit(window_.MailAccountBox(), "DefaultMailAccount", false);
    saveOnEdit(group.BackupProviderBox(), "BackupMailProvider", false);
    saveOnEdit(group.BackupAccountBox(), "BackupMailAccount", false);
    // A separator may be a blank, which a plain line would lose.
    saveOnEdit(window_.SeparatorBox(), "Separator", true);
    saveOnEdit(dialog.AlertAddressBox(), "AlertMailAddress", false);
    // The push's address is a secret: saved into the owner-only qelt.ini alone, never logged.
    saveOnEdit(dialog.PushAddressBox(), "PushAddress", false);
    // A template may hold blanks at its ends and backslashes.
    saveOnEdit(dialog.PushBodyBox(), "PushBody", true);
    connect(dialog.PushKindBox(), &QComboBox::activated, this, [this] {
        saver_.Save({{"PushKind", PushKindWord(window_.Unattended()->PushKindChosen())}});
    });
    QTimeEdit* digestTime = dialog.DigestTimeBox();
    connect(digestTime, &QTimeEdit::editingFinished, this, [this, digestTime] {
        saver_.Save({{"DigestTime", gbk(digestTime->time().toString(QStringLiteral("HH:mm")))}});
    });
    for (QLineEdit* box :
         {window_.MailProviderBox(), window_.MailAccountBox(), window_.MailPasswordBox(),
          group.BackupProviderBox(), group.BackupAccountBox(), group.BackupPasswordBox()}) {
        connect(box, &QLineEdit::editingFinished, this, [this] {
            if (window_.Unattended()->RememberPasswordBox()->isChecked()) keepPassword();
        });
    }
    window_.MonitorView()->OnModeChanged([this](bool on) {
        saver_.Save({{"MemoMode", on ? "1" : "0"}});
    });

    const auto saveOnToggle = [this](QCheckBox* box, const char* name) {
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            saver_.Save({{name, on ? "1" : "0"}});
        });
    };
    saveOnToggle(dialog.StartMonitoringBox(), "StartMonitoring");
    saveOnToggle(dialog.SaleNoticeBox(), "SaleNotice");
    saveOnToggle(dialog.SaleTrayNoticeBox(), "SaleTrayNotice");
    saveOnToggle(dialog.KeepSignInBox(), "KeepSignIn");
    saveOnToggle(dialog.DigestBox(), "DailyDigest");
    // Saved once the seller is done with the box: each step of its arrows would be a synced
    // rewrite of qelt.ini.
    QSpinBox* stockLow = dialog.StockLowBox();
    connect(stockLow, &QSpinBox::editingFinished, this, [this, stockLow] {
        saver_.Save({{"StockLowThreshold", std::to_string(stockLow->value())}});
    });
    QSpinBox* pollJitter = dialog.PollJitterBox();
    connect(pollJitter, &QSpinBox::editingFinished, this, [this, pollJitter] {
        saver_.Save({{"PollJitterSeconds", std::to_string(pollJitter->value())}});
    });
    connect(dialog.RememberPasswordBox(), &QCheckBox::toggled, this,
            &KeptSettings::rememberToggled);
    connect(dialog.AutostartBox(), &QCheckBox::toggled, this, &KeptSettings::autostartToggled);
}

Text KeptSettings::passwordAccount() const {
    return window_.MailAccount() + window_.MailProvider();
}

bool KeptSettings::StartsMonitoring() const {
    const UnattendedDialog& dialog = *window_.Unattended();
    return dialog.StartMonitoringBox()->isChecked() && dialog.RememberPasswordBox()->isChecked() &&
           !window_.MailPassword().empty();
}

// Under the account as the boxes name it now; one whose account changed leaves no password
// behind under the old name.
bool KeptSettings::keep(Kept& kept) {
    const Text account = kept.account();
    const Text password = kept.password();
    if (!kept.keptFor.empty() && kept.keptFor != account) keyring_.Forget(kept.keptFor);
    if (account.empty()) {
        kept.keptFor.clear();
        return true;
    }
    const platform::KeyringResult stored =
        password.empty() ? keyring_.Forget(account) : keyring_.Store(account, password);
    if (!stored.done) {
        platform::messageBox(GBK("无法把邮箱密码保存到桌面密钥环：") + stored.reason +
                                 GBK("\r\n密码只在本次运行中使用，下次启动需重新填写。"),
                             platform::kMessageError);
        return false;
    }
    kept.keptFor = password.empty() ? Text{} : account;
    return true;
}

void KeptSettings::keepPassword() {
    if (keep(first_)) keep(backup_);
}

void KeptSettings::rememberToggled(bool on) {
    UnattendedDialog& dialog = *window_.Unattended();
    if (on) {
        keepPassword();
        if (first_.keptFor.empty() && !window_.MailPassword().empty()) {
            // Not kept: the box says what is true.
            const QSignalBlocker quiet(dialog.RememberPasswordBox());
            dialog.RememberPasswordBox()->setChecked(false);
            dialog.PasswordRemembered(false);
            return;
        }
    } else {
        for (Kept* kept : {&first_, &backup_}) {
            const Text account = kept->keptFor.empty() ? kept->account() : kept->keptFor;
            kept->keptFor.clear();
            if (account.empty()) continue;
            const platform::KeyringResult forgotten = keyring_.Forget(account);
            if (!forgotten.done) {
                platform::messageBox(GBK("无法从桌面密钥环删除邮箱密码：") + forgotten.reason,
                                     platform::kMessageError);
            }
        }
        // Without the password a start at login could not deliver.
        dialog.AutostartBox()->setChecked(false);
        dialog.StartMonitoringBox()->setChecked(false);
    }
    saver_.Save({{"RememberPassword", on ? "1" : "0"}});
}

void KeptSettings::autostartToggled(bool on) {
    const QString failed = on ? WriteAutostartEntry(program_, platform::gbkToQString(dataFolder_))
                              : RemoveAutostartEntry();
    if (failed.isEmpty()) return;
    platform::messageBox(gbk(QStringLiteral("无法%1自动启动项：%2\r\n%3")
                                 .arg(on ? QStringLiteral("写入") : QStringLiteral("删除"),
                                      AutostartEntryPath(), failed)),
                         platform::kMessageError);
    const QSignalBlocker quiet(window_.Unattended()->AutostartBox());
    window_.Unattended()->AutostartBox()->setChecked(!on);
}

}  // namespace qelt
