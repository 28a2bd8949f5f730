#include "platform/qt/edit_box.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/qt/qt_text.h"

namespace qelt::platform {

void appendToEditBox(QPlainTextEdit& box, std::initializer_list<std::string_view> texts) {
    const bool undo = box.isUndoRedoEnabled();
    box.setUndoRedoEnabled(false);
    QTextCursor cursor = box.textCursor();
    cursor.movePosition(QTextCursor::End);
    for (std::string_view text : texts)
        cursor.insertText(gbkLinesToQString(text));
    box.setTextCursor(cursor);
    box.ensureCursorVisible();
    box.setUndoRedoEnabled(undo);
}

}  // namespace qelt::platform
