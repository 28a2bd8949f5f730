#pragma once
// The group "|| SMTP发货邮箱设置 ||" of the settings page: the shipping mailbox's provider,
// account and password, its SMTP server, port and security, and the test button.
//
// Typing a provider suffix fills the server, port and security with that provider's own
// (MailPresetFor), as long as they still hold what a suffix gave them or no server was
// chosen. A server the seller set by hand (a relay of their own) is never overwritten by
// a suffix: the group then shows the provider's values beside a button that takes them, so
// the seller sees the difference and decides.
//
// Below them the optional second account (mail/mail_failover.h): its provider suffix, account
// and password and a test button of its own. Its server is the suffix's (MailPresetFor) unless
// qelt.ini names one (BackupMailServer, BackupMailPort, BackupMailSecurity); a note shows it.

#include <QGroupBox>
#include <functional>

#include "mail/mail_presets.h"
#include "mail/mail_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

namespace qelt {

struct MailDefaults {
    QString provider;
    QString account;
    QString password;
    MailServerSettings server;  // from MailServer, MailPort, MailSecurity and CaFile
    // The second account: BackupMailProvider, BackupMailAccount, its password (the
    // environment's), and the settings' texts of BackupMailServer, BackupMailPort and
    // BackupMailSecurity.
    QString backupProvider{};
    QString backupAccount{};
    QString backupPassword{};
    Text backupServer{};
    Text backupPort{};
    Text backupSecurity{};
};

class MailAccountGroup final : public QGroupBox {
  public:
    MailAccountGroup(const MailDefaults& mail, QWidget* parent);

    QLineEdit* ProviderBox() const { return provider_; }
    QLineEdit* AccountBox() const { return account_; }
    QLineEdit* PasswordBox() const { return password_; }
    QLineEdit* ServerBox() const { return server_; }
    QLineEdit* PortBox() const { return port_; }
    QComboBox* SecurityBox() const { return security_; }
    QPushButton* PresetButton() const { return takePreset_; }
    QToolButton* TestButton() const { return mailTest_; }
    QLineEdit* BackupProviderBox() const { return backupProvider_; }
    QLineEdit* BackupAccountBox() const { return backupAccount_; }
    QLineEdit* BackupPasswordBox() const { return backupPassword_; }
    QPushButton* BackupTestButton() const { return backupTest_; }
    QLabel* BackupServerNote() const { return backupNote_; }

    // The second account's boxes as they are now (GBK); no second account while its account
    // box is empty.
    Text BackupProvider() const;
    Text BackupAccount() const;
    Text BackupPassword() const;
    // The account and the provider suffix: the sender of the mails it carries.
    Text BackupAddress() const { return BackupAccount() + BackupProvider(); }
    MailServerSettings BackupServer() const;

    // The server boxes as they are now, with the CaFile setting; an empty server box means
    // "smtp." + the provider's domain (MailHost), a port box out of range the default port.
    MailServerSettings Server() const;
    // Called on the window's thread whenever the seller has finished changing the server, the
    // port or the security, by hand or by a provider suffix, and the values differ from the
    // last ones told.
    void OnServerChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    // Tells a change not told yet (an edit still under way when a login check starts).
    void TellIfChanged();
    // Outlook, Hotmail and Live: they accept no password from a program like this one.
    static bool NeedsOAuth(const QString& provider);
    QLabel* OAuthNote() const { return oauthNote_; }

  private:
    QWidget* makeServerRow();
    void showImpliedServer();
    void providerEdited(const QString& text);
    void editedByHand();
    void showServer(const MailPreset& preset);
    bool holds(const std::optional<MailPreset>& preset) const;
    void offerPreset();
    void showPasswordHint();
    QWidget* makeBackupRow(const MailDefaults& mail);
    void showBackupServer();

    QLineEdit* provider_ = nullptr;
    QLineEdit* account_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* port_ = nullptr;
    QComboBox* security_ = nullptr;
    QLabel* presetNote_ = nullptr;
    QLabel* oauthNote_ = nullptr;
    QPushButton* takePreset_ = nullptr;
    QToolButton* mailTest_ = nullptr;
    QLineEdit* backupProvider_ = nullptr;
    QLineEdit* backupAccount_ = nullptr;
    QLineEdit* backupPassword_ = nullptr;
    QPushButton* backupTest_ = nullptr;
    QLabel* backupNote_ = nullptr;
    Text backupServer_;
    Text backupPort_;
    Text backupSecurity_;
    Text caFile_;
    // The server boxes hold what the provider suffix gave them (or were left empty): the next
    // suffix may replace them.
    bool followsProvider_ = true;
    MailServerSettings told_;
    std::function<void()> changed_;
};

}  // namespace qelt
