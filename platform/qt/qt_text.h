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

}  // namespace qelt::platform
