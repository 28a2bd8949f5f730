#include "platform/qt/qt_text.h"

#include <algorithm>

#include "platform/base/codepage.h"

namespace qelt::platform {

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

QString gbkToQString(std::string_view gbk) {
    // List views convert every visible cell on each paint; most cells are ASCII.
    if (isAscii(gbk)) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    const std::u16string utf16 = gbkToUtf16(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string qstringToGbk(const QString& text) {
    // A text of the program ends at its first zero byte (the record files are read only up
    // to it), so a NUL pasted into a box would cut off everything saved after it.
    if (text.contains(QChar(0))) {
        QString withoutNul = text;
        withoutNul.remove(QChar(0));
        return qstringToGbk(withoutNul);
    }
    return utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

QString gbkLinesToQString(std::string_view gbk) {
    QString text = gbkToQString(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string qstringLinesToGbk(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return qstringToGbk(lines);
}

QString gbkToQStringCut(std::string_view gbk, qsizetype maxCharacters) {
    // A character of code page 936 takes one or two bytes: the first maxCharacters + 1 of
    // them lie whole within twice as many bytes, so more than maxCharacters decoded there
    // means the text goes on, and fewer means these bytes are the whole text.
    const auto room = static_cast<std::size_t>(std::max<qsizetype>(maxCharacters, 0) + 1) * 2;
    QString text = gbkToQString(gbk.substr(0, room));
    if (text.size() <= maxCharacters) return text;
    text.truncate(maxCharacters);
    text += QChar(0x2026);
    return text;
}

QString plainTextAsRichText(const QString& text) {
    if (text.isEmpty()) return text;
    // pre-wrap keeps the line breaks and runs of blanks as they are; as rich text a tooltip
    // also wraps its lines instead of growing past the screen.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace qelt::platform
