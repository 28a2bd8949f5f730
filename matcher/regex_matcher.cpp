#include "matcher/regex_matcher.h"

#include <algorithm>
#include <climits>

#include "matcher/gbk_literal_pattern.h"
#include "platform/base/codepage.h"
#include "platform/regex/cp936_decoder.h"
#include "platform/regex/regex_engine.h"

namespace qelt {

namespace {

constexpr std::size_t kUnset = platform::Utf16Regex::kUnset;

}  // namespace

struct RegexMatcher::State {
    // The engine, compiled for the pattern and options it was last given.
    platform::Utf16Regex unicode;
    platform::ByteRegex bytes;
    bool haveEngine = false;
    bool engineAccepted = false;
    bool onBytes = false;
    Text enginePattern;
    bool engineCaseSensitive = false;
    bool engineMultiline = false;

    // The last create.
    bool created = false;
    bool haveMatches = false;
    Text pattern;
    Text subject;
    platform::Cp936Text decoded;
    int groups = 0;
    // Byte offsets into subject: start and end of each match and of each of its groups.
    std::vector<std::size_t> spans;
    std::vector<std::size_t> found;  // one match's offsets as the engine gives them
    std::size_t count = 0;

    std::size_t stride() const { return 2 * (static_cast<std::size_t>(groups) + 1); }

    bool compile(bool caseSensitive, bool multiline) {
        if (haveEngine && enginePattern == pattern && engineCaseSensitive == caseSensitive &&
            engineMultiline == multiline) {
            return engineAccepted;
        }
        haveEngine = true;
        enginePattern = pattern;
        engineCaseSensitive = caseSensitive;
        engineMultiline = multiline;
        onBytes = platform::cp936KeepsAsciiApart() && runsOnGbkBytes(pattern, caseSensitive);
        const platform::RegexOptions options{!caseSensitive, multiline};
        engineAccepted = onBytes ? bytes.compile(pattern, options)
                                 : unicode.compile(platform::decodeCp936(pattern), options);
        return engineAccepted;
    }

    // ECMAScript's global matching: each search starts where the last match ended, one
    // character further after an empty match. An engine error ends the matches, keeping the
    // ones found before it.
    void scanDecoded(bool global) {
        decoded.decode(subject);
        const std::u16string_view text = decoded.view();
        // The decoder's output is well-formed UTF-16 by construction (one non-surrogate unit
        // per character), so the engine's own check, which would cost more than the whole
        // decoding, is left out.
        std::size_t from = 0;
        while (unicode.find(text, from, true, found.data()) == platform::RegexFind::found) {
            for (std::size_t unit : found)
                spans.push_back(unit == kUnset ? kUnset : decoded.byteOffset(unit));
            ++count;
            if (!global) break;
            from = found[1] == found[0] ? found[1] + 1 : found[1];
            if (from > text.size()) break;
        }
    }

    void scanBytes(bool global) {
        std::size_t from = 0;
        while (bytes.find(subject, from, true, found.data()) == platform::RegexFind::found) {
            if (!platform::isCp936CharStart(subject, found[0])) {
                from = found[0] + 1;
                continue;
            }
            spans.insert(spans.end(), found.begin(), found.end());
            ++count;
            if (!global) break;
            from = found[1] == found[0] ? found[1] + 1 : found[1];
            if (from > subject.size()) break;
        }
    }

    std::size_t at(std::size_t match, int group, int end) const {
        return spans[match * stride() + 2 * static_cast<std::size_t>(group) +
                     static_cast<std::size_t>(end)];
    }

    Text cut(std::size_t match, int group) const {
        const std::size_t start = at(match, group, 0);
        if (start == kUnset) return {};
        return subject.substr(start, at(match, group, 1) - start);
    }
};

RegexMatcher::RegexMatcher() : state_(std::make_unique<State>()) {}

RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::create(std::string_view pattern, std::string_view subject, bool caseSensitive,
                          bool multiline, bool global, bool quoteMarker) {
    State& s = *state_;
    s.haveMatches = false;
    s.spans.clear();
    s.count = 0;
    s.created = true;
    s.pattern = quoteMarker ? replaceSubtext(pattern, GBK("#引号"), "\"") : Text(pattern);
    s.subject.assign(subject);
    const bool accepted = s.compile(caseSensitive, multiline);
    s.groups = !accepted ? 0 : s.onBytes ? s.bytes.groupCount() : s.unicode.groupCount();
    if (!accepted) return false;
    s.found.assign(s.stride(), kUnset);
    s.haveMatches = true;
    if (s.onBytes)
        s.scanBytes(global);
    else
        s.scanDecoded(global);
    return true;
}

int RegexMatcher::matchCount() const {
    return static_cast<int>(std::min<std::size_t>(state_->count, INT_MAX));
}

Text RegexMatcher::matchText(int index) const {
    if (index < 1 || index > matchCount()) return {};
    return state_->cut(static_cast<std::size_t>(index - 1), 0);
}

Text RegexMatcher::submatchText(int index, int group) const {
    if (index < 1 || index > matchCount() || group < 1 || group > state_->groups) return {};
    return state_->cut(static_cast<std::size_t>(index - 1), group);
}

int RegexMatcher::submatchCount() const {
    return matchCount() > 0 ? state_->groups : 0;
}

Text RegexMatcher::patternText() const {
    return state_->created ? state_->pattern : Text();
}

Text RegexMatcher::replace(std::string_view replacement) const {
    const State& s = *state_;
    if (!s.haveMatches) return {};
    const std::string_view subject = s.subject;
    Text out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    for (std::size_t m = 0; m < s.count; ++m) {
        const std::size_t start = s.at(m, 0, 0);
        const std::size_t end = s.at(m, 0, 1);
        out.append(subject.substr(copied, start - copied));
        // "$" is below 0x40, never the second byte of a character, so the bytes can be
        // scanned one by one.
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
            if (c != '$' || next == '\0') {
                out += c;
            } else if (next == '$') {
                out += '$';
                ++i;
            } else if (next == '&') {
                out.append(subject.substr(start, end - start));
                ++i;
            } else if (next == '`') {
                out.append(subject.substr(0, start));
                ++i;
            } else if (next == '\'') {
                out.append(subject.substr(end));
                ++i;
            } else if (next >= '0' && next <= '9') {
                // Two digits when they name a group, else one, else the text stays as it is.
                const int one = next - '0';
                const char after = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
                const int two = after >= '0' && after <= '9' ? one * 10 + (after - '0') : 0;
                if (two >= 1 && two <= s.groups) {
                    out.append(s.cut(m, two));
                    i += 2;
                } else if (one >= 1 && one <= s.groups) {
                    out.append(s.cut(m, one));
                    ++i;
                } else {
                    out += c;
                }
            } else {
                out += c;
            }
        }
        copied = end;
    }
    out.append(subject.substr(copied));
    return out;
}

}  // namespace qelt
