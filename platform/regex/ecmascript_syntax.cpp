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
};

template <>
struct Classes<char> {
    static constexpr std::string_view terminators = "\\n\\r";
    static constexpr std::string_view verticalTab = "\\x0b";
    static constexpr std::string_view spaces = "\\t\\n\\x0b\\f\\r ";
};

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
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const Unit c = pattern[i];
        if (c == Unit('\\') && i + 1 < pattern.size()) {
            const Unit next = pattern[++i];
            if (next == Unit('s') && inClass) {
                out += Classes<Unit>::spaces;
            } else if (next == Unit('s') || next == Unit('S')) {
                out += Unit('[');
                if (next == Unit('S')) out += Unit('^');
                out += Classes<Unit>::spaces;
                out += Unit(']');
            } else if (next == Unit('v')) {
                // PCRE2's \v is every vertical space; ECMAScript's is the one character.
                out += Classes<Unit>::verticalTab;
            } else {
                out += c;
                out += next;
            }
        } else if (inClass) {
            out += c;
            if (c == Unit(']')) inClass = false;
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
