#include "text/extract.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/base/codepage.h"

namespace qelt {
namespace {

TEST(TextBetween, Cases) {
    struct Case {
        const char* name;
        Text text;
        Text startMarker;
        Text endMarker;
        Text expected;
    } cases[] = {
        {"both markers", "abc[x]def", "[", "]", "x"},
        {"end marker missing", "abc[x]def", "[", ")", ""},
        {"start marker missing", "abc[x]def", "(", "]", ""},
        {"side by side", "ab[]c", "[", "]", ""},
        {"end only after the start", "a]b[c]d", "[", "]", "c"},
        {"start marker ends the text", "abc[", "[", "]", ""},
        {"empty start marker", "ab]c]", "", "]", "ab"},
        {"empty end marker", "a[b]", "[", "", ""},
        {"empty text", "", "[", "]", ""},
        {"first occurrences", "[a][b]", "[", "]", "a"},
        {"markers may not overlap", "<a>", "<a", "a>", ""},
        {"longer markers", "name=\"v\";", "name=", ";", "\"v\""},
        {"markers inside characters are no markers", "\xB0[x][y]", "[", "]", "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textBetween(c.text, c.startMarker, c.endMarker), c.expected);
    }
}

// "#引号" in a marker stands for a double quote; it is never searched for itself.
TEST(TextBetween, QuoteWordInMarkers) {
    EXPECT_EQ(textBetween("<a href=\"x\">link</a>", GBK("#引号>"), "<"), "link");
    EXPECT_EQ(textBetween("id=\"42\"", GBK("=#引号"), GBK("#引号")), "42");
    EXPECT_EQ(textBetween(GBK("#引号>a<"), GBK("#引号>"), "<"), "");
}

TEST(TextBetween, StartPositionAndCase) {
    EXPECT_EQ(textBetween("[a][b]", "[", "]", 2), "b");
    EXPECT_EQ(textBetween("[a][b]", "[", "]", std::numeric_limits<int>::min()), "a");
    EXPECT_EQ(textBetween("[a][b]", "[", "]", std::numeric_limits<int>::max()), "");
    EXPECT_EQ(textBetween("<B>x</b>", "<b>", "</B>", 0, true), "x");
    EXPECT_EQ(textBetween("<B>x</b>", "<b>", "</B>"), "");
}

TEST(TextAfterLast, Cases) {
    struct Case {
        Text text;
        Text separator;
        Text expected;
    } cases[] = {
        {"a|b|c", "|", "c"},
        {"abc", "|", ""},
        {"abc|", "|", ""},
        {"|abc", "|", "abc"},
        {"abc", "", "abc"},
        {"", "|", ""},
        {"", "", ""},
        {"1ycs||135", "||", "135"},
        {"a@b@qq.com", "@", "qq.com"},
        // 0x7C is no separator as the second byte of a character.
        {"x|\x81|y", "|", "\x81|y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textAfterLast(c.text, c.separator), c.expected);
    }
    EXPECT_EQ(textAfterLast("aXbx", "x", true), "");
    EXPECT_EQ(textAfterLast("aXbxc", "X", true), "c");
}

}  // namespace
}  // namespace qelt
