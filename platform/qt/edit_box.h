#pragma once
// Appending to a multi-line text box, as the program's handlers do it.

#include <initializer_list>
#include <string_view>

class QPlainTextEdit;

namespace qelt::platform {

// Inserts the GBK texts, one after the other, after the box's last character, wherever the
// caret was, and scrolls them into view. No line break is added. The insertion is not in the
// box's undo history: the seller cannot undo it.
void appendToEditBox(QPlainTextEdit& box, std::initializer_list<std::string_view> texts);

}  // namespace qelt::platform
