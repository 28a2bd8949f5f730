#include "platform/regex/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <cstdint>
#include <string>

#include "platform/regex/ecmascript_syntax.h"

namespace qelt::platform {

namespace {

// PCRE2 names every function after its code unit width; these traits pick the width.
template <typename Unit>
struct Pcre2;

#define QELT_PCRE2_TRAITS(UNIT, W)                                                                 \
    template <>                                                                                    \
    struct Pcre2<UNIT> {                                                                           \
        using Code = pcre2_code_##W;                                                               \
        using MatchData = pcre2_match_data_##W;                                                    \
        using MatchContext = pcre2_match_context_##W;                                              \
        using CompileContext = pcre2_compile_context_##W;                                          \
        using JitStack = pcre2_jit_stack_##W;                                                      \
        using Sptr = PCRE2_SPTR##W;                                                                \
        static constexpr std::uint32_t utf = W == 16 ? PCRE2_UTF : 0;                              \
        static CompileContext* newCompileContext() {                                               \
            return pcre2_compile_context_create_##W(nullptr);                                      \
        }                                                                                          \
        static void free(CompileContext* c) { pcre2_compile_context_free_##W(c); }                 \
        static void setNewline(CompileContext* c, std::uint32_t n) {                               \
            pcre2_set_newline_##W(c, n);                                                           \
        }                                                                                          \
        static Code* compile(Sptr p, std::size_t n, std::uint32_t o, CompileContext* c) {          \
            int error;                                                                             \
            PCRE2_SIZE offset;                                                                     \
            return pcre2_compile_##W(p, n, o, &error, &offset, c);                                 \
        }                                                                                          \
        static void jitCompile(Code* c) { pcre2_jit_compile_##W(c, PCRE2_JIT_COMPLETE); }          \
        static void free(Code* c) { pcre2_code_free_##W(c); }                                      \
        static int captureCount(const Code* c) {                                                   \
            std::uint32_t n = 0;                                                                   \
            pcre2_pattern_info_##W(c, PCRE2_INFO_CAPTURECOUNT, &n);                                \
            return static_cast<int>(n);                                                            \
        }                                                                                          \
        static MatchData* newMatchData(const Code* c) {                                            \
            return pcre2_match_data_create_from_pattern_##W(c, nullptr);                           \
        }                                                                                          \
        static void free(MatchData* m) { pcre2_match_data_free_##W(m); }                           \
        static PCRE2_SIZE* ovector(MatchData* m) { return pcre2_get_ovector_pointer_##W(m); }      \
        static MatchContext* newMatchContext() { return pcre2_match_context_create_##W(nullptr); } \
        static void free(MatchContext* m) { pcre2_match_context_free_##W(m); }                     \
        static void setLimits(MatchContext* m, std::uint32_t steps, std::uint32_t heapKib) {       \
            pcre2_set_match_limit_##W(m, steps);                                                   \
            pcre2_set_depth_limit_##W(m, steps);                                                   \
            pcre2_set_heap_limit_##W(m, heapKib);                                                  \
        }                                                                                          \
        static JitStack* newJitStack(std::size_t first, std::size_t most) {                        \
            return pcre2_jit_stack_create_##W(first, most, nullptr);                               \
        }                                                                                          \
        static void free(JitStack* s) { pcre2_jit_stack_free_##W(s); }                             \
        static void assign(MatchContext* m, JitStack* s) {                                         \
            pcre2_jit_stack_assign_##W(m, nullptr, s);                                             \
        }                                                                                          \
        static int match(const Code* c, Sptr s, std::size_t n, std::size_t start, std::uint32_t o, \
                         MatchData* d, MatchContext* m) {                                          \
            return pcre2_match_##W(c, s, n, start, o, d, m);                                       \
        }                                                                                          \
    };

QELT_PCRE2_TRAITS(char16_t, 16)
QELT_PCRE2_TRAITS(char, 8)
#undef QELT_PCRE2_TRAITS

// PCRE2's default match limit (ten million steps) is reached by a lazy group running along a
// 10 MB line; the limit exists against runaway backtracking, which the one fixed pattern of
// this program cannot do, so it is set as high as the engine allows.
constexpr std::uint32_t kMatchLimit = UINT32_MAX;
// What bounds a runaway pattern instead is memory: the interpreter's backtracking frames (used
// only where the JIT is not available) and the JIT's stack, which grows on demand.
constexpr std::uint32_t kHeapLimitKib = 256 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMost = 8 * 1024 * 1024;

}  // namespace

template <typename Unit>
struct Regex<Unit>::Engine {
    using P = Pcre2<Unit>;
    typename P::Code* code = nullptr;
    typename P::MatchData* data = nullptr;
    typename P::MatchContext* context = nullptr;
    typename P::JitStack* stack = nullptr;
    int groups = 0;

    Engine() {
        context = P::newMatchContext();
        stack = P::newJitStack(kJitStackStart, kJitStackMost);
        if (context) {
            P::setLimits(context, kMatchLimit, kHeapLimitKib);
            if (stack) P::assign(context, stack);
        }
    }
    ~Engine() {
        drop();
        if (context) P::free(context);
        if (stack) P::free(stack);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void drop() {
        if (data) P::free(data);
        if (code) P::free(code);
        data = nullptr;
        code = nullptr;
        groups = 0;
    }
};

template <typename Unit>
Regex<Unit>::Regex() : engine_(std::make_unique<Engine>()) {}

template <typename Unit>
Regex<Unit>::~Regex() = default;

template <typename Unit>
bool Regex<Unit>::compile(std::basic_string_view<Unit> pattern, RegexOptions options) {
    using P = Pcre2<Unit>;
    Engine& e = *engine_;
    e.drop();
    const std::basic_string<Unit> rewritten = toPcre2Syntax<Unit>(pattern, options.multiline);
    // ECMAScript's readings of the places where PCRE2 has a choice: $ only at the very end
    // (multiline is rewritten above), \u and \x escapes, [] and [^], a back reference to a
    // group that took no part matching the empty text.
    std::uint32_t flags = P::utf | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                          PCRE2_MATCH_UNSET_BACKREF;
    if (options.ignoreCase) flags |= PCRE2_CASELESS;
    typename P::CompileContext* context = P::newCompileContext();
    if (!context) return false;
    // For the constructs left to the newline convention (PCRE2's \N, inline (?m)).
    P::setNewline(context, PCRE2_NEWLINE_ANYCRLF);
    e.code = P::compile(reinterpret_cast<typename P::Sptr>(rewritten.data()), rewritten.size(),
                        flags, context);
    P::free(context);
    if (!e.code) return false;
    // Without the JIT (an unsupported processor) the interpreter gives the same results.
    P::jitCompile(e.code);
    e.data = P::newMatchData(e.code);
    if (!e.data) {
        e.drop();
        return false;
    }
    e.groups = P::captureCount(e.code);
    return true;
}

template <typename Unit>
bool Regex<Unit>::compiled() const {
    return engine_->code != nullptr;
}

template <typename Unit>
int Regex<Unit>::groupCount() const {
    return engine_->groups;
}

template <typename Unit>
RegexFind Regex<Unit>::find(std::basic_string_view<Unit> subject, std::size_t start,
                            bool subjectChecked, std::size_t* spans) {
    using P = Pcre2<Unit>;
    Engine& e = *engine_;
    if (!e.code || start > subject.size()) return RegexFind::failed;
    const std::uint32_t flags = subjectChecked ? PCRE2_NO_UTF_CHECK : 0;
    const int rc = P::match(e.code, reinterpret_cast<typename P::Sptr>(subject.data()),
                            subject.size(), start, flags, e.data, e.context);
    if (rc == PCRE2_ERROR_NOMATCH) return RegexFind::notFound;
    if (rc < 0) return RegexFind::failed;
    const PCRE2_SIZE* ov = P::ovector(e.data);
    // rc == 0 cannot happen: the match data was sized from the pattern.
    const int pairs = e.groups + 1;
    for (int g = 0; g < pairs; ++g) {
        const bool set = g < rc && ov[2 * g] != PCRE2_UNSET;
        spans[2 * g] = set ? ov[2 * g] : kUnset;
        spans[2 * g + 1] = set ? ov[2 * g + 1] : kUnset;
    }
    return RegexFind::found;
}

template class Regex<char16_t>;
template class Regex<char>;

}  // namespace qelt::platform
