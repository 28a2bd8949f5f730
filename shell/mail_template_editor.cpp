#include "shell/mail_template_editor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "mail/mail_template_holder.h"
#include "mail/mail_template_settings.h"
#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "shell/controls.h"
#include "shell/settings_saver.h"

namespace qelt {

namespace {

Text gbkOf(const QString& text) {
    return platform::qstringToGbk(text);
}

// The boxes give LF alone; the templates keep CR LF, as today's texts have it.
Text withCrLf(const QString& text) {
    return platform::qstringLinesToGbk(text);
}

bool sameTemplate(const MailTemplate& a, const MailTemplate& b) {
    return a.subject == b.subject && a.body == b.body && a.html == b.html &&
           a.htmlBody == b.htmlBody;
}

QString fieldList() {
    QString list;
    for (const Text& name : MailFieldNames())
        list += platform::gbkToQString(name);
    return list;
}

// Unknown names in the preview, between marks a template seldom holds.
const Text& markLeft() {
    return GBK("〖");
}
const Text& markRight() {
    return GBK("?〗");
}

}  // namespace

MailFields MailTemplateEditor::SampleSale(const Text& identifier, const Text& shopName) {
    return {"ABCD-EFGH-1234-5678",
            identifier.empty() ? Text("1ycs") : identifier,
            "2026122022001000990012345678",
            "135792468",
            "10.00",
            "2026-12-20 10:00:00",
            shopName};
}

MailTemplateEditor::MailTemplateEditor(QWidget* parent) : QWidget(parent) {
    templates_.shop = DefaultMailTemplate();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(2);
    form->setVerticalSpacing(3);
    QLabel* identifierLabel =
        makeLabel(this, QStringLiteral("标签_模板识别符"), QStringLiteral("模板识别符："));
    identifier_ =
        makeLineEdit(this, QStringLiteral("编辑框_模板识别符"), QString(), identifierLabel);
    identifier_->setPlaceholderText(QStringLiteral("空：全店模板"));
    identifier_->setToolTip(
        QStringLiteral("填写商品识别符：该商品使用自己的模板；留空：全店使用的模板。\n"
                       "与全店模板相同的商品模板保存时会被删除。"));
    form->addRow(identifierLabel, identifier_);
    QLabel* shopLabel = makeLabel(this, QStringLiteral("标签_店名"), QStringLiteral("店名："));
    shopName_ = makeLineEdit(this, QStringLiteral("编辑框_店名"), QString(), shopLabel);
    form->addRow(shopLabel, shopName_);
    QLabel* subjectLabel =
        makeLabel(this, QStringLiteral("标签_邮件标题"), QStringLiteral("邮件标题："));
    subject_ = makeLineEdit(this, QStringLiteral("编辑框_邮件标题"), QString(), subjectLabel);
    form->addRow(subjectLabel, subject_);
    layout->addLayout(form);

    QLabel* fields =
        makeLabel(this, QStringLiteral("标签_邮件字段"), QStringLiteral("字段：") + fieldList());
    fields->setWordWrap(true);
    fields->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(fields);

    body_ =
        makeTextBox(this, QStringLiteral("编辑框_邮件正文"), QString(), QStringLiteral("邮件正文"));
    body_->setPlaceholderText(QStringLiteral("邮件正文"));
    body_->setToolTip(QStringLiteral("邮件正文（纯文本，总会发送）。字段：") + fieldList());
    layout->addWidget(body_, 3);

    html_ =
        makeCheckBox(this, QStringLiteral("选择框_发送HTML邮件"), QStringLiteral("发送HTML邮件"));
    html_->setToolTip(QStringLiteral("另附HTML正文；纯文本正文照常发送。"));
    layout->addWidget(html_);
    htmlBody_ =
        makeTextBox(this, QStringLiteral("编辑框_HTML正文"), QString(), QStringLiteral("HTML正文"));
    htmlBody_->setPlaceholderText(QStringLiteral("HTML正文，留空：默认样式"));
    htmlBody_->setToolTip(
        QStringLiteral("您自己的HTML；留空则以默认样式显示纯文本正文。字段的内容会被转义。"));
    layout->addWidget(htmlBody_, 2);

    preview_ =
        makeTextBox(this, QStringLiteral("编辑框_邮件预览"), QString(), QStringLiteral("邮件预览"));
    preview_->setReadOnly(true);
    preview_->setToolTip(QStringLiteral("以示例订单预览邮件；〖 〗中是未知字段。"));
    preview_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #f6f6f6; }"));
    layout->addWidget(preview_, 4);

    unknown_ = makeLabel(this, QStringLiteral("标签_未知字段"), QString());
    unknown_->setWordWrap(true);
    unknown_->setTextFormat(Qt::PlainText);
    unknown_->setStyleSheet(QStringLiteral("color: #c00000;"));
    layout->addWidget(unknown_);

    auto* row = new QHBoxLayout;
    state_ = makeLabel(this, QStringLiteral("标签_模板保存状态"), QString());
    state_->setTextFormat(Qt::PlainText);
    save_ = makeButton(this, QStringLiteral("按钮_保存邮件模板"), QStringLiteral("保存模板"));
    save_->setEnabled(false);
    row->addWidget(state_, 1);
    row->addWidget(save_);
    layout->addLayout(row);

    showTemplate(templates_.shop);
    connect(identifier_, &QLineEdit::editingFinished, this, &MailTemplateEditor::identifierChanged);
    for (QLineEdit* box : {shopName_, subject_})
        connect(box, &QLineEdit::textChanged, this, &MailTemplateEditor::updatePreview);
    for (QPlainTextEdit* box : {body_, htmlBody_})
        connect(box, &QPlainTextEdit::textChanged, this, &MailTemplateEditor::updatePreview);
    connect(html_, &QCheckBox::toggled, this, [this](bool on) {
        htmlBody_->setEnabled(on);
        updatePreview();
    });
    connect(save_, &QPushButton::clicked, this, &MailTemplateEditor::save);
}

void MailTemplateEditor::Attach(std::shared_ptr<MailTemplateHolder> holder, SettingsSaver& saver) {
    holder_ = std::move(holder);
    saver_ = &saver;
    templates_ = holder_->Get();
    shopName_->setText(platform::gbkToQString(templates_.shopName));
    shownIdentifier_.clear();
    identifier_->clear();
    showTemplate(templates_.shop);
    save_->setEnabled(true);
}

MailTemplate MailTemplateEditor::edited() const {
    MailTemplate t;
    t.subject = gbkOf(subject_->text());
    t.body = withCrLf(body_->toPlainText());
    t.html = html_->isChecked();
    t.htmlBody = withCrLf(htmlBody_->toPlainText());
    return t;
}

void MailTemplateEditor::showTemplate(const MailTemplate& t) {
    subject_->setText(platform::gbkToQString(t.subject));
    // Its start shown, not its end.
    subject_->setCursorPosition(0);
    body_->setPlainText(platform::gbkLinesToQString(t.body));
    html_->setChecked(t.html);
    htmlBody_->setEnabled(t.html);
    htmlBody_->setPlainText(platform::gbkLinesToQString(t.htmlBody));
    shownTemplate_ = edited();
    updatePreview();
}

void MailTemplateEditor::identifierChanged() {
    const Text identifier = gbkOf(identifier_->text().trimmed());
    if (identifier == shownIdentifier_) return;
    shownIdentifier_ = identifier;
    // Texts changed but not saved are the seller's work: they stay, to be saved for the
    // identifier now in the box (typed after the texts, it is left as the button is clicked).
    if (!sameTemplate(edited(), shownTemplate_)) {
        state_->setText(QStringLiteral("未保存"));
        return;
    }
    // An identifier without a template of its own starts from the shop's, which it uses now.
    showTemplate(templates_.For(identifier));
    const bool own = templates_.byIdentifier.count(identifier) > 0;
    state_->setText(identifier.empty() ? QString()
                    : own              ? QStringLiteral("商品模板")
                                       : QStringLiteral("使用全店模板"));
}

void MailTemplateEditor::updatePreview() {
    const MailTemplate t = edited();
    const MailFields sample =
        SampleSale(gbkOf(identifier_->text().trimmed()), gbkOf(shopName_->text()));
    const auto marked = [&](const Text& text, const MailFields& fields) {
        return platform::gbkLinesToQString(RenderMailText(text, fields, markLeft(), markRight()));
    };
    QString preview = QStringLiteral("标题：") + marked(t.subject, sample) +
                      QStringLiteral("\n\n") + marked(t.body, sample);
    std::vector<Text> unknown = UnknownMailFields(t.subject + "\n" + t.body);
    if (t.html) {
        preview += QStringLiteral("\n\n—— HTML ——\n");
        if (t.htmlBody.empty()) {
            preview += QStringLiteral("（默认样式显示上面的正文）");
        } else {
            // The seller's markup as source, never laid out: the preview shows no rich text.
            const MailFields escaped{EscapeHtml(sample.key),         EscapeHtml(sample.identifier),
                                     EscapeHtml(sample.tradeNumber), EscapeHtml(sample.qqNumber),
                                     EscapeHtml(sample.amount),      EscapeHtml(sample.time),
                                     EscapeHtml(sample.shopName)};
            preview += marked(t.htmlBody, escaped);
            for (const Text& name : UnknownMailFields(t.htmlBody)) {
                if (std::find(unknown.begin(), unknown.end(), name) == unknown.end())
                    unknown.push_back(name);
            }
        }
    }
    preview_->setPlainText(preview);
    QString names;
    for (const Text& name : unknown)
        names += platform::gbkToQString(name);
    unknown_->setText(unknown.empty() ? QString() : QStringLiteral("未知字段：") + names);
    unknown_->setVisible(!unknown.empty());
}

void MailTemplateEditor::save() {
    if (!holder_ || saving_) return;
    MailTemplate t = edited();
    // An empty text would read back as today's: it is saved as today's.
    const MailTemplate defaults = DefaultMailTemplate();
    if (t.subject.empty()) t.subject = defaults.subject;
    if (t.body.empty()) t.body = defaults.body;
    if (!HasKeyField(t.body) &&
        platform::messageBox(
            GBK("邮件正文中没有{卡密}：买家收到的邮件里将没有卡密。\r\n仍要保存吗？"),
            platform::kMessageQuestion | platform::kMessageDefaultNo,
            GBK("保存邮件模板")) != platform::kMessageYes) {
        return;
    }
    MailTemplates next = templates_;
    next.shopName = gbkOf(shopName_->text());
    const Text identifier = gbkOf(identifier_->text().trimmed());
    if (identifier.empty()) {
        next.shop = t;
    } else if (sameTemplate(t, next.shop)) {
        next.byIdentifier.erase(identifier);
    } else {
        next.byIdentifier[identifier] = t;
    }
    shownIdentifier_ = identifier;
    showTemplate(t);

    saving_ = true;
    save_->setEnabled(false);
    state_->setText(QStringLiteral("保存中…"));
    auto values = MailTemplateSettingValues(next, static_cast<int>(templates_.byIdentifier.size()));
    saver_->Save(std::move(values), this, [this, next](const SettingsWrite& write) {
        saved(next, write.written, write.reason);
    });
}

void MailTemplateEditor::saved(MailTemplates templates, bool written, const Text& reason) {
    saving_ = false;
    save_->setEnabled(true);
    if (!written) {
        // The texts shown are still the seller's unsaved work: a change of identifier keeps
        // them rather than taking them for saved ones.
        shownTemplate_ = templates_.For(shownIdentifier_);
        state_->setText(QStringLiteral("未保存"));
        platform::messageBox(
            GBK("无法保存邮件模板：") + reason + GBK("\r\n发货邮件仍使用之前保存的模板。"),
            platform::kMessageError);
        return;
    }
    templates_ = std::move(templates);
    holder_->Set(templates_);
    const bool own = templates_.byIdentifier.count(shownIdentifier_) > 0;
    state_->setText(shownIdentifier_.empty() || own ? QStringLiteral("已保存")
                                                    : QStringLiteral("已保存，使用全店模板"));
}

}  // namespace qelt
