#pragma once
// The content of the group "||邮件内容设置||": the delivery mail's subject, body and optional
// HTML body with their fields, for the whole shop or for one identifier, a preview with a
// sample sale, and the save button.
//
// Saving writes the templates into qelt.ini through the window's settings saver, off the
// window's thread; once the file holds them, the next delivery mail uses them (the worker reads
// them from the holder). A body without {卡密} is saved only when the seller says so; a file
// that cannot be written is told, and the mails keep the templates saved before. An editor
// destroyed while its save runs leaves the write to the saver, which finishes it.

#include <QWidget>
#include <memory>

#include "mail/mail_template.h"
#include "text/text.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qelt {

class MailTemplateHolder;
class SettingsSaver;

class MailTemplateEditor final : public QWidget {
  public:
    explicit MailTemplateEditor(QWidget* parent = nullptr);

    // Shows the holder's templates; saves go to qelt.ini through the saver and then into the
    // holder. Until then the editor shows today's templates and cannot save. The saver
    // outlives the editor's use.
    void Attach(std::shared_ptr<MailTemplateHolder> holder, SettingsSaver& saver);

    QLineEdit* IdentifierBox() const { return identifier_; }
    QLineEdit* ShopNameBox() const { return shopName_; }
    QLineEdit* SubjectBox() const { return subject_; }
    QPlainTextEdit* BodyBox() const { return body_; }
    QCheckBox* HtmlCheckBox() const { return html_; }
    QPlainTextEdit* HtmlBox() const { return htmlBody_; }
    QPlainTextEdit* Preview() const { return preview_; }
    QLabel* UnknownFieldsLabel() const { return unknown_; }
    QPushButton* SaveButton() const { return save_; }
    // No save is under way.
    bool SaveSettled() const { return !saving_; }

    // The sale the preview is filled with.
    static MailFields SampleSale(const Text& identifier, const Text& shopName);

  private:
    MailTemplate edited() const;
    void showTemplate(const MailTemplate& t);
    void identifierChanged();
    void updatePreview();
    void save();
    void saved(MailTemplates templates, bool written, const Text& reason);

    std::shared_ptr<MailTemplateHolder> holder_;
    SettingsSaver* saver_ = nullptr;
    MailTemplates templates_;  // as last saved
    Text shownIdentifier_;
    MailTemplate shownTemplate_;  // as last put into the boxes
    bool saving_ = false;

    QLineEdit* identifier_ = nullptr;
    QLineEdit* shopName_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QCheckBox* html_ = nullptr;
    QPlainTextEdit* htmlBody_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLabel* unknown_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace qelt
