#pragma once
// The regular-expression engine (PCRE2 with its JIT compiler) behind one small class.
// Patterns are written in ECMAScript's syntax; see ecmascript_syntax.h for the rewriting.

#include <cstddef>
#include <memory>
#include <string_view>

namespace qelt::platform {

struct RegexOptions {
    bool ignoreCase = false;
    bool multiline = false;  // ^ and $ also match next to each line terminator
};

enum class RegexFind { found, notFound, failed };

// Unit char16_t: pattern and subject are UTF-16. Unit char: each byte is one character.
template <typename Unit>
class Regex {
  public:
    static constexpr std::size_t kUnset = ~std::size_t{0};

    Regex();
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // False when the engine rejects the pattern; the previous pattern is dropped either way.
    bool compile(std::basic_string_view<Unit> pattern, RegexOptions options);
    bool compiled() const;
    int groupCount() const;

    // The leftmost match that starts at or after start. spans receives 2 × (groupCount() + 1)
    // offsets: start and end of the whole match, then of each group, kUnset for a group that
    // took no part. failed covers every engine error, a match or backtracking limit among them.
    // subjectChecked: this subject has been through an earlier call of this object, so its
    // UTF-16 is not validated again (validating at every call makes a scan quadratic).
    RegexFind find(std::basic_string_view<Unit> subject, std::size_t start, bool subjectChecked,
                   std::size_t* spans);

  private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

using Utf16Regex = Regex<char16_t>;
using ByteRegex = Regex<char>;

}  // namespace qelt::platform
