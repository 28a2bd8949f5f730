#include "platform/qt/edit_box.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextCursor>

#include "platform/base/codepage.h"

namespace qelt::platform {
namespace {

TEST(AppendToEditBox, InsertsAllTextsAtTheEndWhereverTheCaretIs) {
    QPlainTextEdit box;
    box.setPlainText(QStringLiteral("first\nsecond"));
    QTextCursor caret = box.textCursor();
    caret.setPosition(2);
    box.setTextCursor(caret);

    appendToEditBox(box, {"1fcs", "#", GBK("卡密"), "#0.01\r\n", "next"});
    EXPECT_EQ(box.toPlainText(), QStringLiteral("first\nsecond1fcs#卡密#0.01\nnext"));
    EXPECT_EQ(box.textCursor().position(), box.document()->characterCount() - 1);
}

TEST(AppendToEditBox, TheSellerCannotUndoTheInsertion) {
    QPlainTextEdit box;
    box.setPlainText(QStringLiteral("typed"));
    appendToEditBox(box, {"added"});
    box.undo();
    EXPECT_EQ(box.toPlainText(), QStringLiteral("typedadded"));
    EXPECT_TRUE(box.isUndoRedoEnabled());
}

}  // namespace
}  // namespace qelt::platform
