#pragma once
// Making the window's controls: each gets its control name as object name (tests and the
// monitor find it by that name). Labels, buttons, groups and check boxes are found through
// accessibility under the text they show, which Qt gives them; boxes get the text of the
// label beside them and picture buttons without a caption a name that says what they do, so a
// screen reader, or anybody driving the window through accessibility, finds every control.

#include <QString>

#include "shell/pictures/pictures.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace qelt {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text);
QGroupBox* makeGroup(QWidget* parent, const QString& name, const QString& title);
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption);
QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QString& caption);
// A single-line box, found under the text of the label beside it.
QLineEdit* makeLineEdit(QWidget* parent, const QString& name, const QString& text, QLabel* label);
QLineEdit* makeLineEdit(QWidget* parent, const QString& name, const QString& text,
                        const QString& accessibleName);
QPlainTextEdit* makeTextBox(QWidget* parent, const QString& name, const QString& text,
                            const QString& accessibleName);
// A button showing a picture, and the caption beside it when there is one; without a caption
// the accessible name says what the button does.
QToolButton* makePictureButton(QWidget* parent, const QString& name, Picture picture,
                               const QString& accessibleName, const QString& caption = {});
// A group "说明" holding one label.
QGroupBox* makeNote(QWidget* parent, const QString& name, const QString& text);

}  // namespace qelt
