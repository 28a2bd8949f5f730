#pragma once
// RegexMatcher runs one regular expression over one text and hands out the matches and
// their groups as Text, byte for byte as they stand in the subject.
//
// Patterns are ECMAScript's: the dot matches any character but LF, CR, U+2028 and U+2029, and
// a group that took no part in a match gives the empty text. Every failure (a pattern the
// engine rejects, an index beyond the matches or groups, a call before any create) gives an
// empty result; nothing is ever reported otherwise.
//
// A matcher belongs to one thread; it keeps the compiled pattern and its buffers from one
// create to the next, so scanning page after page with the same pattern allocates nothing.

#include <memory>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

class RegexMatcher {
  public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(RegexMatcher&&) noexcept;
    RegexMatcher& operator=(RegexMatcher&&) noexcept;
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // Runs pattern over subject and keeps every match (only the first when global is false).
    // multiline: ^ and $ also match next to line terminators. quoteMarker: every "#引号" in
    // the pattern stands for a double quote. False when the pattern is rejected; the
    // matches of the previous create are gone either way.
    bool create(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool quoteMarker = false);

    int matchCount() const;
    // Indexes count from 1.
    Text matchText(int index) const;
    Text submatchText(int index, int group) const;
    // The number of capturing groups, once there is a match; 0 without one.
    int submatchCount() const;
    // The pattern of the last create as the engine got it (quote markers replaced).
    Text patternText() const;
    // The subject with each match replaced by replacement, in which $& stands for the
    // match, $1 to $99 for a group, $` and $' for the text before and after it, $$ for $
    // (ECMAScript's String.prototype.replace). Empty when the last create failed.
    Text replace(std::string_view replacement) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qelt
