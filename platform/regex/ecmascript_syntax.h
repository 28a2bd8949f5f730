#pragma once
// Rewrites an ECMAScript pattern into PCRE2 syntax with the same meaning where the two
// languages differ in ways that matter for text: what the dot, ^, $, \s, \S and \v match,
// also inside a class ([\s\S] is any character), a '-' next to a class escape (a character of
// its own), and the escape of a letter ECMAScript gives no meaning (the letter itself).
// ECMAScript's line terminators are LF, CR, U+2028 and U+2029, one character each (a CR LF
// pair is two); PCRE2 would take its build's newline convention (LF on Debian) instead.

#include <string>
#include <string_view>

namespace qelt::platform {

// Unit char16_t: the pattern is UTF-16. Unit char: each byte is one character, so the two
// terminators beyond U+00FF cannot occur.
template <typename Unit>
std::basic_string<Unit> toPcre2Syntax(std::basic_string_view<Unit> pattern, bool multiline);

}  // namespace qelt::platform
