#pragma once
// Patterns that can run over the GBK bytes themselves, skipping the conversion to UTF-16.
//
// A pattern qualifies when it is case-sensitive and made only of ASCII literal characters
// (no metacharacter, no escape) and lazy groups "(.*?)", starts with a literal, and has right
// after every group a literal below 0x40 (tab, CR, LF, space, digits, punctuation such as
// " < / = >). Run byte by byte (each byte one character, the dot any byte but CR and LF) it
// then finds the same matches with the same groups as over the decoded text, provided a
// match that starts on the second byte of a double-byte character is thrown away:
//
// - A trail byte is 0x40 or more and a lead byte 0x81 or more, so a byte below 0x40 is always
//   a character of its own, and a byte below 0x80 at a character start is that ASCII
//   character. No other byte sequence decodes to an ASCII character, U+2028 or U+2029
//   (platform::cp936KeepsAsciiApart checks the table), so the dot refuses the same stretches
//   in both readings: those holding a CR or LF byte.
// - From a character start an ASCII literal matches the same byte in both readings and ends
//   on a character start. A lazy group tries its end points from shortest to longest; the
//   literal after it is below 0x40, so in the byte reading it can only match at character
//   starts, the very end points the decoded reading tries, in the same order. By induction
//   every attempt from a character start succeeds or fails alike, with equal group bounds.
// - The byte reading also tries starts inside a character, which the decoded reading never
//   does; the matcher checks each match's start and searches on from the next byte when it
//   lies inside a character. Earlier character starts were tried already and failed.

#include <string_view>

namespace qelt {

bool runsOnGbkBytes(std::string_view pattern, bool caseSensitive);

}  // namespace qelt
