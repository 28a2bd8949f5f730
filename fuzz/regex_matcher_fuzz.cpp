// libFuzzer target: RegexMatcher with an arbitrary pattern, subject and options. Sizes are
// bounded: a pattern may backtrack exponentially by design, which is not what this looks
// for. Every match and group must be a piece of the subject, and a pattern that runs over the
// GBK bytes directly must find what it finds over the decoded text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "matcher/gbk_literal_pattern.h"
#include "matcher/regex_matcher.h"

namespace {

using namespace qelt;

constexpr std::size_t kMaxPattern = 48;
constexpr std::size_t kMaxSubject = 24;

void checkPieces(const RegexMatcher& m, std::string_view subject) {
    const int count = m.matchCount();
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= subject.size() + 1);
    const int groups = m.submatchCount();
    FUZZ_CHECK(count > 0 || groups == 0);
    for (int i = 1; i <= count; ++i) {
        FUZZ_CHECK(subject.find(m.matchText(i)) != std::string_view::npos);
        for (int g = 1; g <= groups + 1; ++g)
            FUZZ_CHECK(subject.find(m.submatchText(i, g)) != std::string_view::npos);
    }
    FUZZ_CHECK(m.matchText(0).empty() && m.matchText(count + 1).empty());
    FUZZ_CHECK(m.submatchText(1, groups + 1).empty());
}

// The same pattern in a form that must go through the decoder: a non-capturing group around
// it changes neither its matches nor its group numbers.
void compareWithDecoded(const Text& pattern, const Text& subject, bool multiline, bool global,
                        const RegexMatcher& bytes) {
    RegexMatcher decoded;
    FUZZ_CHECK(decoded.create("(?:" + pattern + ")", subject, true, multiline, global));
    FUZZ_CHECK(decoded.matchCount() == bytes.matchCount());
    for (int i = 1; i <= bytes.matchCount(); ++i) {
        FUZZ_CHECK(decoded.matchText(i) == bytes.matchText(i));
        for (int g = 1; g <= bytes.submatchCount(); ++g)
            FUZZ_CHECK(decoded.submatchText(i, g) == bytes.submatchText(i, g));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto options = input.ConsumeIntegral<std::uint8_t>();
    const bool caseSensitive = options & 1;
    const bool multiline = options & 2;
    const bool global = options & 4;
    const bool quoteMarker = options & 8;
    const Text pattern = input.ConsumeRandomLengthString(kMaxPattern);
    const Text replacement = input.ConsumeRandomLengthString(16);
    const Text subject = input.ConsumeBytesAsString(std::min(kMaxSubject, input.remaining_bytes()));

    RegexMatcher m;
    const bool accepted = m.create(pattern, subject, caseSensitive, multiline, global, quoteMarker);
    if (!accepted) {
        FUZZ_CHECK(m.matchCount() == 0 && m.submatchCount() == 0 && m.replace("x").empty());
        return 0;
    }
    checkPieces(m, subject);
    if (!global) FUZZ_CHECK(m.matchCount() <= 1);
    m.replace(replacement);
    if (caseSensitive && !quoteMarker && runsOnGbkBytes(pattern, true))
        compareWithDecoded(pattern, subject, multiline, global, m);

    // A second create on the same matcher starts from nothing.
    m.create("(", subject);
    FUZZ_CHECK(m.matchCount() == 0);
    return 0;
}
