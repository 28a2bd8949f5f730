#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt {

namespace {

unsigned char byteAt(std::string_view t, std::size_t i) {
    return static_cast<unsigned char>(t[i]);
}

// Looser than the code page's rule (platform::gbkCharacterLength): any byte of 0x80 or more
// takes the byte after it, whatever that is. Kept so on purpose: where a search finds its
// match is what the record page's fields and a memo's identifier and QQ number are cut by,
// and a stray byte before a separator has always hidden it; the stepping of the code page
// would read such damaged text into other parts. Formats and protocols whose delimiters must
// be found after a stray byte use splitAtDelimiterBytes instead.
bool isLeadByte(std::string_view t, std::size_t i) {
    return byteAt(t, i) >= 0x80;
}

// A lead byte with nothing after it: the scans stop before it.
bool isLoneFinalByte(std::string_view t, std::size_t i) {
    return isLeadByte(t, i) && i + 1 == t.size();
}

std::size_t characterLength(std::string_view t, std::size_t i) {
    return isLeadByte(t, i) ? 2 : 1;
}

unsigned char foldLetter(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

// Compares sub with the bytes of text at offset; folding applies to every byte, the second
// bytes of two-byte characters included.
bool matchesAt(std::string_view text, std::size_t offset, std::string_view sub, bool ignoreCase) {
    if (!ignoreCase) {
        return text[offset] == sub[0] &&
               std::memcmp(text.data() + offset, sub.data(), sub.size()) == 0;
    }
    for (std::size_t k = 0; k < sub.size(); ++k) {
        if (foldLetter(byteAt(text, offset + k)) != foldLetter(byteAt(sub, k))) return false;
    }
    return true;
}

bool isBlankAt(std::string_view t, std::size_t i) {
    if (t[i] == ' ') return true;
    return byteAt(t, i) == 0xA1 && i + 1 < t.size() && byteAt(t, i + 1) == 0xA1;
}

// Full-width digits, letters, signs and punctuation become ASCII; the ideographic space, the
// full-width tilde and the two star signs too. Everything else stays.
Text foldFullWidth(std::string_view t) {
    Text out;
    out.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        if (!isLeadByte(t, i) || i + 1 == t.size()) {
            out += t[i++];
            continue;
        }
        const unsigned char lead = byteAt(t, i);
        const unsigned char trail = byteAt(t, i + 1);
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            out += static_cast<char>(trail - 0x80);
        } else if (lead == 0xA1 && trail == 0xA1) {
            out += ' ';
        } else if (lead == 0xA1 && trail == 0xAB) {
            out += '~';
        } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out += '*';
        } else {
            out.append(t.substr(i, 2));
        }
        i += 2;
    }
    return out;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

Text formatted(const char* format, auto value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return n > 0 ? Text(buffer, static_cast<std::size_t>(n)) : Text{};
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
    // std::string_view compares chars as unsigned bytes (char_traits<char>::compare is memcmp).
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int findText(std::string_view text, std::string_view sub, std::optional<int> start,
             bool ignoreCase) {
    const std::size_t length = text.size();
    const std::size_t s = start && *start > 1 ? static_cast<std::size_t>(*start) : 1;
    if (s > length) return -1;
    if (sub.empty()) return 1;
    for (std::size_t i = s - 1; i + sub.size() <= length; i += characterLength(text, i)) {
        if (isLoneFinalByte(text, i)) break;
        if (matchesAt(text, i, sub, ignoreCase)) return static_cast<int>(i + 1);
    }
    return -1;
}

int findTextReverse(std::string_view text, std::string_view sub, std::optional<int> start,
                    bool ignoreCase) {
    const long long length = static_cast<long long>(text.size());
    long long end = length;
    if (start) end = std::clamp(static_cast<long long>(*start) - 1, 0LL, length);
    if (sub.empty()) return end > 0 ? 1 : -1;
    const std::size_t region = static_cast<std::size_t>(end);
    int found = -1;
    for (std::size_t i = 0; i + sub.size() <= region; i += characterLength(text, i)) {
        if (isLoneFinalByte(text, i)) break;
        if (matchesAt(text, i, sub, ignoreCase)) found = static_cast<int>(i + 1);
    }
    return found;
}

Text textLeft(std::string_view t, int n) {
    if (n <= 0) return {};
    return Text(t.substr(0, static_cast<std::size_t>(n)));
}

Text textRight(std::string_view t, int n) {
    if (n <= 0) return {};
    const std::size_t count = std::min(static_cast<std::size_t>(n), t.size());
    return Text(t.substr(t.size() - count));
}

Text textMid(std::string_view t, int start, int n) {
    if (start < 1 || static_cast<std::size_t>(start) > t.size() || n <= 0) return {};
    return Text(t.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

Bytes bytesLeft(const Bytes& b, int n) {
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), b.size());
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(count));
}

void splitTextViews(std::string_view text, std::string_view delimiter,
                    std::vector<std::string_view>& pieces, std::optional<int> maxCount) {
    pieces.clear();
    if (text.empty() || (maxCount && *maxCount <= 0)) return;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    const std::size_t limit = maxCount ? static_cast<std::size_t>(*maxCount) : 0;
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i + delimiter.size() <= text.size()) {
        if (isLeadByte(text, i) && i + 1 == text.size()) break;
        if (matchesAt(text, i, delimiter, false)) {
            pieces.push_back(text.substr(pieceStart, i - pieceStart));
            i += delimiter.size();
            pieceStart = i;
            if (limit != 0 && pieces.size() == limit) return;
        } else {
            i += characterLength(text, i);
        }
    }
    if (pieceStart < text.size()) pieces.push_back(text.substr(pieceStart));
}

void splitAtDelimiterBytes(std::string_view text, std::string_view delimiter,
                           std::vector<std::string_view>& pieces) {
    pieces.clear();
    if (text.empty()) return;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    std::size_t pieceStart = 0;
    for (std::size_t at = text.find(delimiter); at != std::string_view::npos;
         at = text.find(delimiter, pieceStart)) {
        pieces.push_back(text.substr(pieceStart, at - pieceStart));
        pieceStart = at + delimiter.size();
    }
    if (pieceStart < text.size()) pieces.push_back(text.substr(pieceStart));
}

std::vector<std::string_view> splitTextViews(std::string_view text, std::string_view delimiter,
                                             std::optional<int> maxCount) {
    std::vector<std::string_view> pieces;
    splitTextViews(text, delimiter, pieces, maxCount);
    return pieces;
}

TextList splitText(std::string_view text, std::string_view delimiter, std::optional<int> maxCount) {
    const std::vector<std::string_view> views = splitTextViews(text, delimiter, maxCount);
    return TextList(views.begin(), views.end());
}

Text trimBothEnds(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isBlankAt(t, i))
        i += characterLength(t, i);
    const std::size_t first = i;
    std::size_t end = first;
    while (i < t.size() && !isLoneFinalByte(t, i)) {
        const bool blank = isBlankAt(t, i);
        i += characterLength(t, i);
        if (!blank) end = i;
    }
    return Text(t.substr(first, end - first));
}

Text removeAllSpaces(std::string_view t) {
    Text out;
    out.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size() && !isLoneFinalByte(t, i)) {
        const std::size_t n = characterLength(t, i);
        if (!isBlankAt(t, i)) out.append(t.substr(i, n));
        i += n;
    }
    return out;
}

Text replaceSubtext(std::string_view text, std::string_view find, std::string_view replacement,
                    std::optional<int> start, std::optional<int> count, bool caseSensitive) {
    // start - 1 is taken only for a start above 1: for INT_MIN it would overflow.
    const std::size_t s = start && *start > 1 ? static_cast<std::size_t>(*start) - 1 : 0;
    const bool limited = count && *count >= 0;
    int remaining = limited ? *count : 0;
    if (text.empty() || find.empty() || s >= text.size() || (count && *count == 0)) {
        return Text(text);
    }
    Text out(text.substr(0, s));
    out.reserve(text.size());
    std::size_t i = s;
    while (i + find.size() <= text.size()) {
        if (matchesAt(text, i, find, !caseSensitive)) {
            out.append(replacement);
            i += find.size();
            if (limited && --remaining == 0) break;
        } else if (isLoneFinalByte(text, i)) {
            i = text.size();
        } else {
            const std::size_t n = characterLength(text, i);
            out.append(text.substr(i, n));
            i += n;
        }
    }
    if (i < text.size()) out.append(text.substr(i));
    return out;
}

Text toLowerCase(std::string_view t) {
    Text out(t);
    std::size_t i = 0;
    while (i < out.size()) {
        if (isLeadByte(out, i)) {
            i += 2;
        } else {
            out[i] = static_cast<char>(foldLetter(byteAt(out, i)));
            ++i;
        }
    }
    return out;
}

int toInt(std::string_view t) {
    const Text folded = foldFullWidth(t);
    std::size_t i = 0;
    while (i < folded.size() && isWhiteSpace(folded[i]))
        ++i;
    bool negative = false;
    if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) negative = folded[i++] == '-';
    // Accumulated as a negative number, which reaches INT32_MIN without overflowing.
    constexpr long long kMin = std::numeric_limits<int>::min();
    long long value = 0;
    for (; i < folded.size() && folded[i] >= '0' && folded[i] <= '9'; ++i) {
        value = value * 10 - (folded[i] - '0');
        if (value < kMin) value = kMin;
    }
    if (negative) return static_cast<int>(value);
    return static_cast<int>(
        std::min(-value, static_cast<long long>(std::numeric_limits<int>::max())));
}

int toInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);  // truncates toward zero
}

Text toText(int value) {
    return toText(static_cast<long long>(value));
}

Text toText(long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Text(buffer, result.ptr);
}

Text toText(double value) {
    Text text = formatted("%.13g", value);
    // The exponent is written with at least three digits, as the program's files and mails
    // have always shown it (1e-005, 1e+020).
    const std::size_t e = text.find('e');
    if (e == Text::npos || e + 2 > text.size()) return text;
    const std::size_t digits = text.size() - (e + 2);
    if (digits < 3) text.insert(e + 2, 3 - digits, '0');
    return text;
}

Text toText(const platform::LocalTime& when) {
    Text text = toText(when.year) + GBK("年") + toText(when.month) + GBK("月") + toText(when.day) +
                GBK("日");
    if (when.second != 0) {
        text += toText(when.hour) + GBK("时") + toText(when.minute) + GBK("分") +
                toText(when.second) + GBK("秒");
    } else if (when.minute != 0) {
        text += toText(when.hour) + GBK("时") + toText(when.minute) + GBK("分");
    } else if (when.hour != 0) {
        text += toText(when.hour) + GBK("时");
    }
    return text;
}

namespace {

// Reads 1 to 4 decimal digits at the front of text, then the unit; false when either is
// missing.
bool readTimePart(std::string_view& text, std::string_view unit, int& value) {
    std::size_t k = 0;
    value = 0;
    while (k < text.size() && k < 5 && text[k] >= '0' && text[k] <= '9') {
        value = value * 10 + (text[k] - '0');
        ++k;
    }
    if (k == 0 || k > 4) return false;
    if (!text.substr(k).starts_with(unit)) return false;
    text.remove_prefix(k + unit.size());
    return true;
}

}  // namespace

std::optional<platform::LocalTime> timeFromText(std::string_view text) {
    platform::LocalTime when;
    if (!readTimePart(text, GBK("年"), when.year) || !readTimePart(text, GBK("月"), when.month) ||
        !readTimePart(text, GBK("日"), when.day))
        return std::nullopt;
    // The hour, minutes and seconds as toText leaves them out: from the end.
    if (!text.empty() && !readTimePart(text, GBK("时"), when.hour)) return std::nullopt;
    if (!text.empty() && !readTimePart(text, GBK("分"), when.minute)) return std::nullopt;
    if (!text.empty() && !readTimePart(text, GBK("秒"), when.second)) return std::nullopt;
    if (!text.empty()) return std::nullopt;
    return when;
}

Text bytesToText(const Bytes& b) {
    const auto zero = std::find(b.begin(), b.end(), '\0');
    return Text(b.begin(), zero);
}

Bytes textToBytes(std::string_view t) {
    return Bytes(t.begin(), t.end());
}

Text charFromCode(int code) {
    const char c = static_cast<char>(code & 0xFF);
    return c == '\0' ? Text{} : Text(1, c);
}

Text blankText(int n) {
    return n < 1 ? Text{} : Text(static_cast<std::size_t>(n), ' ');
}

Bytes blankBytes(int n) {
    return n <= 0 ? Bytes{} : Bytes(static_cast<std::size_t>(n), '\0');
}

Bytes readFile(std::string_view path) {
    auto content = platform::readWholeFile(path);
    return content ? std::move(*content) : Bytes{};
}

bool writeFile(std::string_view path, const std::vector<Bytes>& buffers) {
    std::vector<std::string_view> pieces;
    pieces.reserve(buffers.size());
    for (const Bytes& b : buffers) {
        if (!b.empty()) pieces.emplace_back(b.data(), b.size());
    }
    return platform::replaceFile(path, pieces);
}

bool writeFile(std::string_view path, std::string_view content) {
    return platform::replaceFile(path, content);
}

Text runDirectory() {
    // File names are formed as this folder followed by "/name", so the root folder is the
    // empty text, as a drive's root is its letter and colon alone.
    static const Text folder = [] {
        Text f = platform::executableFolder();
        return f == "/" ? Text{} : f;
    }();
    return folder;
}

platform::LocalTime currentTime() {
    return platform::localNow();
}

}  // namespace qelt
