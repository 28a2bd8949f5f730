#include "platform/regex/ecmascript_syntax.h"

namespace qelt::platform {

namespace {

template <typename Unit>
struct Classes;

template <>
struct Classes<char16_t> {
    // The terminators are written as the characters themselves: PCRE2's \x{...} is not
    // available with ECMAScript's \u escapes switched on.
    static constexpr std::u16string_view terminators = u"\\n\\r\u2028\u2029";
    static constexpr std::u16string_view verticalTab = u"\\x0b";
    static constexpr std::u16string_view spaces =
        u"\\t\\n\\x0b\\f\\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff";
    // Every character but those of spaces, as ranges: \S inside a class, where a negated set
    // cannot be nested. The escapes are PCRE2's two-digit \x and four-digit \u; the last
    // range, beyond U+FFFF, is written as the characters themselves.
    static constexpr std::u16string_view nonSpaces =
        u"\\x00-\\x08\\x0e-\\x1f\\x21-\\x9f\\u00a1-\\u167f\\u1681-\\u1fff\\u200b-\\u2027"
        u"\\u202a-\\u202e\\u2030-\\u205e\\u2060-\\u2fff\\u3001-\\ufefe\\uff00-\\uffff"
        u"\U00010000-\U0010ffff";
};

template <>
struct Classes<char> {
    static constexpr std::string_view terminators = "\\n\\r";
    static constexpr std::string_view verticalTab = "\\x0b";
    static constexpr std::string_view spaces = "\\t\\n\\x0b\\f\\r ";
    static constexpr std::string_view nonSpaces = "\\x00-\\x08\\x0e-\\x1f\\x21-\\xff";
};

template <typename Unit>
bool isClassEscape(Unit c) {
    return c == Unit('d') || c == Unit('D') || c == Unit('w') || c == Unit('W') || c == Unit('s') ||
           c == Unit('S');
}

// ECMAScript (without the u flag) reads the escape of a letter that has no meaning of its own
// as the letter itself; PCRE2 gives many of them one (\h, \R, \e, \p, \Q ...) or rejects
// them. Inside a class \B is such a letter too.
template <typename Unit>
bool isIdentityLetter(Unit c, bool inClass) {
    constexpr std::string_view kMeaningful = "bBcdDfknrsStuvwWx";
    constexpr std::string_view kMeaningfulInClass = "bcdDfnrsStuvwWx";
    const bool letter = (c >= Unit('a') && c <= Unit('z')) || (c >= Unit('A') && c <= Unit('Z'));
    const std::string_view meaningful = inClass ? kMeaningfulInClass : kMeaningful;
    return letter && meaningful.find(static_cast<char>(c)) == std::string_view::npos;
}

template <typename Unit>
void appendNegated(std::basic_string<Unit>& out, std::basic_string_view<Unit> set) {
    out += Unit('[');
    out += Unit('^');
    out += set;
    out += Unit(']');
}

template <typename Unit>
void appendLookaround(std::basic_string<Unit>& out, bool behind) {
    out += Unit('(');
    out += Unit('?');
    if (behind) out += Unit('<');
    out += Unit('!');
    appendNegated<Unit>(out, Classes<Unit>::terminators);
    out += Unit(')');
}

}  // namespace

template <typename Unit>
std::basic_string<Unit> toPcre2Syntax(std::basic_string_view<Unit> pattern, bool multiline) {
    std::basic_string<Unit> out;
    out.reserve(pattern.size() + 16);
    const auto at = [&pattern](std::size_t i) { return i < pattern.size() ? pattern[i] : Unit(0); };
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const Unit c = pattern[i];
        if (c == Unit('\\') && i + 1 < pattern.size()) {
            const Unit next = pattern[++i];
            if (inClass && isClassEscape(next)) {
                // \d, \D, \w and \W are ASCII in both languages; \s and \S differ.
                if (next == Unit('s')) {
                    out += Classes<Unit>::spaces;
                } else if (next == Unit('S')) {
                    out += Classes<Unit>::nonSpaces;
                } else {
                    out += c;
                    out += next;
                }
                // A range cannot end at a class escape: ECMAScript takes the '-' after one as
                // itself, PCRE2 would refuse the pattern.
                if (at(i + 1) == Unit('-')) {
                    out += Unit('\\');
                    out += pattern[++i];
                }
            } else if (next == Unit('s') || next == Unit('S')) {
                out += Unit('[');
                if (next == Unit('S')) out += Unit('^');
                out += Classes<Unit>::spaces;
                out += Unit(']');
            } else if (next == Unit('v')) {
                // PCRE2's \v is every vertical space; ECMAScript's is the one character.
                out += Classes<Unit>::verticalTab;
            } else if (isIdentityLetter(next, inClass)) {
                out += next;
            } else {
                out += c;
                out += next;
            }
        } else if (inClass) {
            if (c == Unit('-') && at(i + 1) == Unit('\\') && isClassEscape(at(i + 2))) {
                // Nor can a range start at one: the '-' before it is itself too.
                out += Unit('\\');
            } else if (c == Unit(']')) {
                inClass = false;
            }
            out += c;
        } else if (c == Unit('[')) {
            out += c;
            inClass = true;
            if (i + 1 < pattern.size() && pattern[i + 1] == Unit('^')) out += pattern[++i];
        } else if (c == Unit('.')) {
            appendNegated<Unit>(out, Classes<Unit>::terminators);
        } else if (multiline && (c == Unit('^') || c == Unit('$'))) {
            appendLookaround<Unit>(out, c == Unit('^'));
        } else {
            out += c;
        }
    }
    return out;
}

template std::u16string toPcre2Syntax<char16_t>(std::u16string_view, bool);
template std::string toPcre2Syntax<char>(std::string_view, bool);

}  // namespace qelt::platform
