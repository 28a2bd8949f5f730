#pragma once
// Page 5, "Lumi设置软件": the shipping mailbox and the memo separator on the left, the
// announcement browser below them, the mail content group on the right.
//
// What the seller sets here is kept in qelt.ini for the next start (the application saves it):
// the mail provider and account, the server, port and security, the separator, the mail
// templates (mail_template_editor.h) and the unattended settings (unattended_dialog.h). The
// password only in the desktop's keyring, and only when the seller asks for it.

#include <QUrl>
#include <QWidget>

#include "shell/mail_account_group.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qelt {

class BrowserFactory;
class BrowserFrame;
class MailTemplateEditor;
class UnattendedDialog;

class SettingsPage final : public QWidget {
  public:
    SettingsPage(BrowserFactory& browsers, const MailDefaults& mail, const QUrl& announcementPage,
                 QWidget* parent = nullptr);

    QLineEdit* MailProviderBox() const { return provider_; }
    QLineEdit* MailAccountBox() const { return account_; }
    QLineEdit* MailPasswordBox() const { return password_; }
    QToolButton* MailTestButton() const { return mailTest_; }
    MailAccountGroup* MailAccount() const { return mailGroup_; }
    QLineEdit* SeparatorBox() const { return separator_; }
    BrowserFrame* Announcement() const { return announcement_; }
    MailTemplateEditor* MailTemplates() const { return mailTemplates_; }
    // Closing the window hides it in the tray while monitoring goes on.
    QCheckBox* CloseToTrayBox() const { return closeToTray_; }
    // "挂机设置…" and its dialog.
    QPushButton* UnattendedButton() const { return unattendedButton_; }
    UnattendedDialog* Unattended() const { return unattended_; }

  private:
    QWidget* makeSeparatorGroup();
    QWidget* makeMailContentGroup();

    MailAccountGroup* mailGroup_ = nullptr;
    QLineEdit* provider_ = nullptr;
    QLineEdit* account_ = nullptr;
    QLineEdit* password_ = nullptr;
    QToolButton* mailTest_ = nullptr;
    QLineEdit* separator_ = nullptr;
    BrowserFrame* announcement_ = nullptr;
    MailTemplateEditor* mailTemplates_ = nullptr;
    QCheckBox* closeToTray_ = nullptr;
    QPushButton* unattendedButton_ = nullptr;
    UnattendedDialog* unattended_ = nullptr;
};

}  // namespace qelt
