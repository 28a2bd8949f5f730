#include "platform/qt/qt_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qelt::platform
