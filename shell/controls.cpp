#include "shell/controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelt {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QGroupBox* makeGroup(QWidget* parent, const QString& name, const QString& title) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    return group;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QLineEdit* makeLineEdit(QWidget* parent, const QString& name, const QString& text,
                        const QString& accessibleName) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    return box;
}

QLineEdit* makeLineEdit(QWidget* parent, const QString& name, const QString& text, QLabel* label) {
    QLineEdit* box = makeLineEdit(parent, name, text, label->text());
    label->setBuddy(box);
    return box;
}

QPlainTextEdit* makeTextBox(QWidget* parent, const QString& name, const QString& text,
                            const QString& accessibleName) {
    auto* box = new QPlainTextEdit(text, parent);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    box->setTabChangesFocus(true);
    return box;
}

QToolButton* makePictureButton(QWidget* parent, const QString& name, Picture picture,
                               const QString& accessibleName, const QString& caption) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    const QPixmap pixmap = DrawPicture(picture, parent ? parent->devicePixelRatioF() : 1.0);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(PictureSize(picture));
    if (caption.isEmpty()) {
        button->setAccessibleName(accessibleName);
        button->setToolTip(accessibleName);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

QGroupBox* makeNote(QWidget* parent, const QString& name, const QString& text) {
    QGroupBox* group = makeGroup(parent, name, QStringLiteral("说明"));
    auto* layout = new QVBoxLayout(group);
    QLabel* label = makeLabel(group, name + QStringLiteral("_文字"), text);
    label->setWordWrap(true);
    layout->addWidget(label);
    return group;
}

}  // namespace qelt
