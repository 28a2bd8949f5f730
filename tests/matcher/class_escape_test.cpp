#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher/regex_matcher.h"
#include "platform/base/codepage.h"

namespace qelt {
namespace {

// The class escapes \d \D \w \W \s \S and \b (a backspace inside a class), alone, negated and
// mixed, over GBK text: \s takes the ideographic space (A1 A1), \d and \w are ASCII only, so
// the full-width ９ and ｚ are neither. The expected matches were produced once by node's
// RegExp (an ECMAScript engine, without the u flag) on the same texts as UTF-16, and are
// written here as data; the test runs no engine but the matcher.
struct Case {
    const char* pattern;  // UTF-8, converted to GBK like the subject and the matches
    const char* subject;
    bool ignoreCase;
    std::vector<const char*> matches;
};

// Letters, a digit, the underscore, a tab, a Chinese character, the two spaces, a full-width
// digit, CR LF, vertical tab, form feed, backspace, a full-width letter, and the letters that
// PCRE2 (but not ECMAScript) reads as escapes.
const char* const kMixed = "a1_Z\t中 　９\r\n\v\f\b-ｚ.Bhpe";

const std::vector<Case> kCases = {
    {"a([\\s\\S]*?)c", "xa\r\n中　cac", false, {"a\r\n中　c", "ac"}},
    {"[\\s\\S]+", kMixed, false, {"a1_Z\t中 　９\r\n\v\f\b-ｚ.Bhpe"}},
    {"[\\S\\s]+", kMixed, false, {"a1_Z\t中 　９\r\n\v\f\b-ｚ.Bhpe"}},
    {"[\\S]+", kMixed, false, {"a1_Z", "中", "９", "\b-ｚ.Bhpe"}},
    {"[^\\S]+", kMixed, false, {"\t", " 　", "\r\n\v\f"}},
    {"[\\s]+", kMixed, false, {"\t", " 　", "\r\n\v\f"}},
    {"[^\\s]+", kMixed, false, {"a1_Z", "中", "９", "\b-ｚ.Bhpe"}},
    {"\\S+", kMixed, false, {"a1_Z", "中", "９", "\b-ｚ.Bhpe"}},
    {"\\s+", kMixed, false, {"\t", " 　", "\r\n\v\f"}},
    {"[\\d]+", kMixed, false, {"1"}},
    {"[\\D]+", kMixed, false, {"a", "_Z\t中 　９\r\n\v\f\b-ｚ.Bhpe"}},
    {"[^\\d]+", kMixed, false, {"a", "_Z\t中 　９\r\n\v\f\b-ｚ.Bhpe"}},
    {"[^\\D]+", kMixed, false, {"1"}},
    {"[\\w]+", kMixed, false, {"a1_Z", "Bhpe"}},
    {"[\\W]+", kMixed, false, {"\t中 　９\r\n\v\f\b-ｚ."}},
    {"[^\\w]+", kMixed, false, {"\t中 　９\r\n\v\f\b-ｚ."}},
    {"[^\\W]+", kMixed, false, {"a1_Z", "Bhpe"}},
    {"[\\b]", kMixed, false, {"\b"}},
    {"[^\\b]+", kMixed, false, {"a1_Z\t中 　９\r\n\v\f", "-ｚ.Bhpe"}},
    {"\\b\\w+\\b", "ab, cd", false, {"ab", "cd"}},
    {"[\\s\\d]+", kMixed, false, {"1", "\t", " 　", "\r\n\v\f"}},
    {"[^\\s\\d]+", kMixed, false, {"a", "_Z", "中", "９", "\b-ｚ.Bhpe"}},
    {"[\\S\\d]+", kMixed, false, {"a1_Z", "中", "９", "\b-ｚ.Bhpe"}},
    {"[^\\S\\d]+", kMixed, false, {"\t", " 　", "\r\n\v\f"}},
    {"[\\S\\D]+", kMixed, false, {"a1_Z\t中 　９\r\n\v\f\b-ｚ.Bhpe"}},
    {"[^\\S\\D]", kMixed, false, {}},
    {"[^\\S\\n]+", kMixed, false, {"\t", " 　", "\r", "\v\f"}},
    {"[x\\S\\r]+", kMixed, false, {"a1_Z", "中", "９\r", "\b-ｚ.Bhpe"}},
    {"[\\d-z]+", "a1-z", false, {"1-z"}},
    {"[a-\\d]+", "ba-1", false, {"a-1"}},
    {"[\\s-\\d]+", "x -1", false, {" -1"}},
    {"[-\\s]+", "x -\t", false, {" -\t"}},
    {"[\\s-]+", "x -\t", false, {" -\t"}},
    {"[\\v]", kMixed, false, {"\v"}},
    {"[^\\v\\s]+", kMixed, false, {"a1_Z", "中", "９", "\b-ｚ.Bhpe"}},
    {"[\\S]+", kMixed, true, {"a1_Z", "中", "９", "\b-ｚ.Bhpe"}},
    {"[^\\S]+", kMixed, true, {"\t", " 　", "\r\n\v\f"}},
    {"[^\\W]+", kMixed, true, {"a1_Z", "Bhpe"}},
    {"[\\B]", kMixed, false, {"B"}},
    {"[\\h\\p]+", kMixed, false, {"hp"}},
    {"\\h\\p\\e", kMixed, false, {"hpe"}},
    {"[\\R]", kMixed, false, {}},
};

TEST(ClassEscapeTest, MatchWhatAnEcmaScriptEngineMatches) {
    RegexMatcher matcher;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pattern);
        const Text subject = platform::utf8ToGbk(c.subject);
        ASSERT_TRUE(matcher.create(platform::utf8ToGbk(c.pattern), subject, !c.ignoreCase,
                                   /*multiline=*/false, /*global=*/true));
        std::vector<Text> expected;
        for (const char* m : c.matches)
            expected.push_back(platform::utf8ToGbk(m));
        std::vector<Text> found;
        for (int i = 1; i <= matcher.matchCount(); ++i)
            found.push_back(matcher.matchText(i));
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
}  // namespace qelt
