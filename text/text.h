#pragma once
// The text primitives every part of the program works with.
//
// Text is a byte string in code page 936 (GBK): length in bytes, 1-based byte positions,
// -1 for a failed search, and the empty text standing for "absent". The scanning primitives
// step over a byte of 0x80 or more together with the byte after it, so a match never begins
// on the second byte of a two-byte character; the cutting primitives count bytes only.
// Conversion to UTF-8 or UTF-16 happens only at the window and engine edges (platform/).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"

namespace qelt {

using Text = std::string;
// Raw bytes, zero bytes allowed: file contents, response bodies, receive buffers.
using Bytes = std::vector<char>;
// The result of splitText; element k of the list (1-based) is list[k - 1].
using TextList = std::vector<Text>;

// Comparison of the bytes as unsigned values; a prefix sorts first.
int compareText(std::string_view a, std::string_view b);

// The first occurrence of sub that begins at or after byte position start (1-based).
int findText(std::string_view text, std::string_view sub, std::optional<int> start = std::nullopt,
             bool ignoreCase = false);
// The last occurrence of sub lying wholly before byte position start; the whole text when
// start is absent.
int findTextReverse(std::string_view text, std::string_view sub,
                    std::optional<int> start = std::nullopt, bool ignoreCase = false);

Text textLeft(std::string_view t, int n);
Text textRight(std::string_view t, int n);
Text textMid(std::string_view t, int start, int n);
Bytes bytesLeft(const Bytes& b, int n);

TextList splitText(std::string_view text, std::string_view delimiter = ",",
                   std::optional<int> maxCount = std::nullopt);
// The pieces splitText gives, as views into text (which must outlive them): for splitting
// large texts without a copy of each piece.
std::vector<std::string_view> splitTextViews(std::string_view text, std::string_view delimiter,
                                             std::optional<int> maxCount = std::nullopt);
// The same into the caller's vector (cleared first), which keeps its memory from line to line.
void splitTextViews(std::string_view text, std::string_view delimiter,
                    std::vector<std::string_view>& pieces,
                    std::optional<int> maxCount = std::nullopt);
// splitTextViews with the delimiter searched byte by byte, for the delimiters of a file format
// or a protocol made of bytes below 0x40 (CR LF, "----"): these must be found also right
// after a stray lead byte of damaged text, which the character-wise scan would take as the
// first half of a character. On well-formed GBK both give the same pieces, since no trail
// byte is below 0x40.
void splitAtDelimiterBytes(std::string_view text, std::string_view delimiter,
                           std::vector<std::string_view>& pieces);
// Blanks are the ASCII space and the ideographic space (A1 A1) only.
Text trimBothEnds(std::string_view t);
Text removeAllSpaces(std::string_view t);
Text replaceSubtext(std::string_view text, std::string_view find, std::string_view replacement = {},
                    std::optional<int> start = std::nullopt,
                    std::optional<int> count = std::nullopt, bool caseSensitive = true);
Text toLowerCase(std::string_view t);

// Full-width forms folded to ASCII, then white space, one sign and decimal digits.
// Digits beyond the 32-bit range saturate at INT32_MAX / INT32_MIN.
int toInt(std::string_view t);
// Truncated toward zero; out-of-range and NaN values saturate (NaN gives 0).
int toInt(double value);

Text toText(int value);
Text toText(long long value);
// The "%.13g" form with a signed exponent of at least three digits: 0.00001 gives 1e-005.
Text toText(double value);
// 2015年2月23日9时5分7秒, shortened when the seconds, minutes and hour are zero.
Text toText(const platform::LocalTime& when);
// The date and time of day of a text toText wrote (the lists' times), each part of 1 to 4
// digits; nothing for any other text. The weekday and the zone are no part of the text (0),
// and the date is not checked against the calendar (2月30日 is read).
std::optional<platform::LocalTime> timeFromText(std::string_view text);
// The bytes up to the first zero byte.
Text bytesToText(const Bytes& b);
Bytes textToBytes(std::string_view t);
// A one-byte text of the code's low 8 bits; code 0 gives the empty text.
Text charFromCode(int code);
Text blankText(int n);
Bytes blankBytes(int n);

// The whole file; every failure gives the empty Bytes.
Bytes readFile(std::string_view path);
// Replaces the file with the buffers, atomically: the data goes to a temporary file in the
// same folder, which is flushed, synced and renamed over the old one. On any failure the old
// file stays whole and the result is false. The folder is not created.
bool writeFile(std::string_view path, const std::vector<Bytes>& buffers);
bool writeFile(std::string_view path, std::string_view content);

// The folder of the running executable, without a trailing separator.
Text runDirectory();
platform::LocalTime currentTime();

}  // namespace qelt
