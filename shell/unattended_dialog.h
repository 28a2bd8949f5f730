#pragma once
// "挂机设置": what a program left running for weeks needs besides the mail account. The mail
// password kept in the desktop's keyring, the start at the desktop login and the start of
// monitoring with it, the settings of the seller's own mails and of the sign-in, which were
// qelt.ini's alone before, and the phone push and the daily digest.
//
// The dialog only holds the controls and their initial values; the application saves them
// (settings_saver.h), keeps the password (platform/qt/keyring.h) and writes the autostart
// entry (autostart_entry.h) as they change.

#include <QDialog>

#include "alerts/webhook_push.h"
#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class QVBoxLayout;

namespace qelt {

class UnattendedDialog final : public QDialog {
  public:
    explicit UnattendedDialog(QWidget* parent);

    // The values as qelt.ini gave them; the autostart box shows whether the entry exists.
    void Load(const Settings& settings, bool autostartEntry);

    QCheckBox* RememberPasswordBox() const { return rememberPassword_; }
    QLabel* PasswordPlace() const { return passwordPlace_; }
    QCheckBox* AutostartBox() const { return autostart_; }
    QCheckBox* StartMonitoringBox() const { return startMonitoring_; }
    QLineEdit* AlertAddressBox() const { return alertAddress_; }
    QCheckBox* SaleNoticeBox() const { return saleNotice_; }
    QCheckBox* SaleTrayNoticeBox() const { return saleTrayNotice_; }
    QCheckBox* KeepSignInBox() const { return keepSignIn_; }
    QSpinBox* StockLowBox() const { return stockLow_; }
    // The phone push: its address (a secret, shown masked; the line below names the service's
    // host alone), a preset of the request's shape, the kind and the body template.
    QLineEdit* PushAddressBox() const { return pushAddress_; }
    QLabel* PushTargetLine() const { return pushTarget_; }
    QComboBox* PushPresetBox() const { return pushPreset_; }
    QComboBox* PushKindBox() const { return pushKind_; }
    QLineEdit* PushBodyBox() const { return pushBody_; }
    QCheckBox* DigestBox() const { return digest_; }
    QTimeEdit* DigestTimeBox() const { return digestTime_; }
    // The kind the kind box shows.
    PushKind PushKindChosen() const;
    QSpinBox* PollJitterBox() const { return pollJitter_; }

    // The start at login and the start of monitoring need the password at hand.
    void PasswordRemembered(bool on);

  private:
    void addPushGroup(QVBoxLayout* layout);
    void presetChosen(int index);
    void showPushTarget();

    QCheckBox* rememberPassword_ = nullptr;
    QLabel* passwordPlace_ = nullptr;
    QCheckBox* autostart_ = nullptr;
    QCheckBox* startMonitoring_ = nullptr;
    QLineEdit* alertAddress_ = nullptr;
    QCheckBox* saleNotice_ = nullptr;
    QCheckBox* saleTrayNotice_ = nullptr;
    QCheckBox* keepSignIn_ = nullptr;
    QSpinBox* stockLow_ = nullptr;
    QLineEdit* pushAddress_ = nullptr;
    QLabel* pushTarget_ = nullptr;
    QComboBox* pushPreset_ = nullptr;
    QLabel* pushShape_ = nullptr;
    QComboBox* pushKind_ = nullptr;
    QLineEdit* pushBody_ = nullptr;
    QCheckBox* digest_ = nullptr;
    QTimeEdit* digestTime_ = nullptr;
    QSpinBox* pollJitter_ = nullptr;
};

}  // namespace qelt
