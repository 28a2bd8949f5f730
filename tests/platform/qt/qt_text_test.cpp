#include "platform/qt/qt_text.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include "platform/base/codepage.h"

namespace qelt::platform {
namespace {

TEST(QtText, ChineseAndAsciiRoundTrip) {
    for (const std::string& gbk : {GBK("一号卡密-内容为XXXXX"), std::string("1fcs|135792468"),
                                   std::string(), GBK("信息：")}) {
        EXPECT_EQ(qstringToGbk(gbkToQString(gbk)), gbk);
    }
    EXPECT_EQ(gbkToQString(GBK("添加成功")), QStringLiteral("添加成功"));
}

TEST(QtText, CharactersOutsideCodePage936BecomeQuestionMarks) {
    EXPECT_EQ(qstringToGbk(QStringLiteral("a😀b")), "a?b");
}

TEST(QtText, LineBreaksMeetAtTheBoxEdge) {
    EXPECT_EQ(gbkLinesToQString("a\r\nb\r\n"), QStringLiteral("a\nb\n"));
    EXPECT_EQ(qstringLinesToGbk(QStringLiteral("a\nb")), "a\r\nb");
    // A box given CR LF by a paste still yields one break per line.
    EXPECT_EQ(qstringLinesToGbk(QStringLiteral("a\r\nb")), "a\r\nb");
}

TEST(QtText, ACutKeepsWholeCharactersAndMarksWhatIsLeftOut) {
    struct Case {
        std::string gbk;
        std::u16string shown;
    };
    const Case cases[] = {
        {"", u""},
        {"abcd", u"abcd"},  // exactly the limit: nothing left out
        {"abcde", u"abcd\u2026"},
        {GBK("卡密卡密"), u"卡密卡密"},
        {GBK("卡密卡密卡"), u"卡密卡密\u2026"},
        {"a" + GBK("卡密卡密"), u"a卡密卡\u2026"},
        // A megabyte: only its first characters are converted.
        {std::string(1 << 20, 'x') + GBK("卡"), u"xxxx\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbkToQStringCut(c.gbk, 4),
                  QString::fromUtf16(c.shown.data(), static_cast<qsizetype>(c.shown.size())))
            << c.gbk.size();
    }
}

// Rich text as a tooltip lays it out: what it reads must be the text as given.
TEST(QtText, OutsideTextAsRichTextReadsExactlyAsGiven) {
    const QString texts[] = {
        QStringLiteral(
            "<table><tr><td><table><tr><td>1fcs|123</td></tr></table></td></tr></table>"),
        QStringLiteral("<img src=\"/etc/hostname\" width=30000 height=30000>"),
        QStringLiteral("<b>bold</b> &amp; & &lt; <br>x"),
        QStringLiteral("  two  blanks and one at the end "),
        QStringLiteral("转账-1fcs|135792468"),
    };
    for (const QString& text : texts) {
        const QString rich = plainTextAsRichText(text);
        EXPECT_TRUE(Qt::mightBeRichText(rich)) << rich.toStdString();
        QTextDocument document;
        document.setHtml(rich);
        EXPECT_EQ(document.toPlainText(), text);
        EXPECT_EQ(document.toRawText().count(QChar::ObjectReplacementCharacter), 0);
    }
    EXPECT_EQ(plainTextAsRichText({}), QString());
}

}  // namespace
}  // namespace qelt::platform
