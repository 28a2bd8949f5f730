#pragma once
// The one conversion between the program's GBK texts and Qt's strings. With the strict Qt
// casts on, a byte string cannot become a QString by accident: it passes through here.

#include <QString>
#include <string>
#include <string_view>

namespace qelt::platform {

QString gbkToQString(std::string_view gbk);
// Characters that code page 936 lacks become "?"; NUL characters are dropped.
std::string qstringToGbk(const QString& text);

// Multi-line boxes: the program's texts break lines with CR LF, Qt's text boxes with LF.
QString gbkLinesToQString(std::string_view gbk);
std::string qstringLinesToGbk(const QString& text);

// At most maxCharacters characters of the text, followed by "…" when it had more. Only the
// bytes that can hold them are converted, so a cut of a text of megabytes costs no more than
// a short one.
QString gbkToQStringCut(std::string_view gbk, qsizetype maxCharacters);

// Outside text (a buyer's memo, a server's reply) for a place that takes rich text, such as
// a tooltip: escaped, so that it reads exactly as given and nothing in it is laid out as markup
// (no tables, no pictures, no files read). Empty stays empty.
QString plainTextAsRichText(const QString& text);

}  // namespace qelt::platform
