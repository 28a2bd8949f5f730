// The record-page scan: RecordPattern run by RegexMatcher over generated GBK record pages,
// beside std::regex over the same bytes and memmem of the pattern's first literal, the bound
// that no scan reading every byte can beat.
//
// Two RegexMatcher figures: the program's own road, on which the pattern runs over the GBK
// bytes (the matcher proves that safe for this kind of pattern), and the road through the
// code-page-936 decoder to UTF-16 and back to GBK spans, taken with an equivalent pattern
// that the byte road does not accept. Every figure counts the page's bytes.

#include <benchmark/benchmark.h>
#include <string.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <string_view>

#include "matcher/regex_matcher.h"
#include "page/record_page_check.h"
#include "page/record_pattern.h"
#include "platform/base/codepage.h"
#include "platform/regex/cp936_decoder.h"
#include "tests/monitor/record_page.h"
#include "text/text.h"

namespace {

using qelt::PaymentRecord;
using qelt::Text;

const Text& page(int records) {
    static std::map<int, Text> pages;
    auto found = pages.find(records);
    if (found == pages.end())
        found =
            pages.emplace(records, qelt::test::recordPage(qelt::test::sampleRows(records))).first;
    return found->second;
}

// The record pattern with its first letter written as a class: the same language, but not a
// pattern of plain literals and lazy groups, so the matcher decodes the page to UTF-16.
const Text& decodingPattern() {
    static const Text pattern = "[c]" + qelt::recordPattern().substr(1);
    return pattern;
}

std::vector<PaymentRecord> readWith(qelt::RegexMatcher& matcher, const Text& pattern,
                                    std::string_view subject) {
    std::vector<PaymentRecord> records;
    matcher.create(pattern, subject, true, true, true);
    const int count = matcher.matchCount();
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        records.push_back({matcher.submatchText(i, 1), matcher.submatchText(i, 2),
                           matcher.submatchText(i, 3), matcher.submatchText(i, 4)});
    }
    return records;
}

std::vector<PaymentRecord> readWithStdRegex(const std::regex& pattern, const Text& subject) {
    std::vector<PaymentRecord> records;
    for (auto it = std::sregex_iterator(subject.begin(), subject.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        records.push_back({(*it)[1].str(), (*it)[2].str(), (*it)[3].str(), (*it)[4].str()});
    }
    return records;
}

bool sameRecords(const std::vector<PaymentRecord>& a, const std::vector<PaymentRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].tradeNumber != b[i].tradeNumber || a[i].time != b[i].time ||
            a[i].memo != b[i].memo || a[i].amount != b[i].amount) {
            return false;
        }
    }
    return true;
}

// A figure for a scan that finds the wrong records would be worthless.
void expectRecords(benchmark::State& state, const std::vector<PaymentRecord>& records) {
    const int expected = static_cast<int>(state.range(0));
    static std::map<int, std::vector<PaymentRecord>> reference;
    auto found = reference.find(expected);
    if (found == reference.end()) {
        qelt::RegexMatcher matcher;
        found =
            reference.emplace(expected, qelt::readPaymentRecords(matcher, page(expected))).first;
    }
    if (static_cast<int>(records.size()) != expected || !sameRecords(records, found->second)) {
        state.SkipWithError("the scan did not find the page's records");
    }
}

void finish(benchmark::State& state, const Text& subject) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(subject.size()));
    state.counters["page_bytes"] = static_cast<double>(subject.size());
}

void BM_ScanRegexMatcher(benchmark::State& state) {
    const Text& subject = page(static_cast<int>(state.range(0)));
    qelt::RegexMatcher matcher;
    // The worker keeps its matcher from page to page: measured once its buffers are grown.
    std::vector<PaymentRecord> records = qelt::readPaymentRecords(matcher, subject);
    for (auto _ : state) {
        records = qelt::readPaymentRecords(matcher, subject);
        benchmark::DoNotOptimize(records.data());
    }
    expectRecords(state, records);
    finish(state, subject);
}

// The check after every read: is this the record page, and were its rows read? It adds to
// each scan what this costs beside BM_ScanRegexMatcher.
void BM_JudgeRecordPage(benchmark::State& state) {
    const Text& subject = page(static_cast<int>(state.range(0)));
    qelt::RegexMatcher matcher;
    const std::vector<PaymentRecord> records = qelt::readPaymentRecords(matcher, subject);
    qelt::PageVerdict verdict = qelt::JudgeRecordPage(subject, records);
    for (auto _ : state) {
        verdict = qelt::JudgeRecordPage(subject, records);
        benchmark::DoNotOptimize(verdict);
    }
    if (verdict.kind != qelt::PageKind::Records) state.SkipWithError("not read as a record page");
    finish(state, subject);
}

void BM_ScanRegexMatcherDecoded(benchmark::State& state) {
    const Text& subject = page(static_cast<int>(state.range(0)));
    qelt::RegexMatcher matcher;
    std::vector<PaymentRecord> records = readWith(matcher, decodingPattern(), subject);
    for (auto _ : state) {
        records = readWith(matcher, decodingPattern(), subject);
        benchmark::DoNotOptimize(records.data());
    }
    expectRecords(state, records);
    finish(state, subject);
}

void BM_ScanStdRegex(benchmark::State& state) {
    const Text& subject = page(static_cast<int>(state.range(0)));
    const std::regex pattern(qelt::recordPattern(), std::regex::ECMAScript);
    std::vector<PaymentRecord> records;
    for (auto _ : state) {
        records = readWithStdRegex(pattern, subject);
        benchmark::DoNotOptimize(records.data());
    }
    expectRecords(state, records);
    finish(state, subject);
}

void BM_ScanMemmem(benchmark::State& state) {
    const Text& subject = page(static_cast<int>(state.range(0)));
    const std::string_view needle = "consumeBizNo\">";
    std::size_t count = 0;
    for (auto _ : state) {
        count = 0;
        const char* at = subject.data();
        const char* end = subject.data() + subject.size();
        while (const void* hit =
                   memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size())) {
            ++count;
            at = static_cast<const char*>(hit) + needle.size();
        }
        benchmark::DoNotOptimize(count);
    }
    if (count != static_cast<std::size_t>(state.range(0))) state.SkipWithError("wrong count");
    finish(state, subject);
}

// For the record: the conversion alone, by the matcher's table and by iconv.
void BM_DecodeTable(benchmark::State& state) {
    const Text& subject = page(static_cast<int>(state.range(0)));
    qelt::platform::Cp936Text decoded;
    decoded.decode(subject);
    for (auto _ : state) {
        decoded.decode(subject);
        benchmark::DoNotOptimize(decoded.units());
    }
    finish(state, subject);
}

void BM_DecodeIconv(benchmark::State& state) {
    const Text& subject = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::u16string decoded = qelt::platform::gbkToUtf16(subject);
        benchmark::DoNotOptimize(decoded.data());
    }
    finish(state, subject);
}

BENCHMARK(BM_ScanRegexMatcher)->Arg(20)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanRegexMatcherDecoded)
    ->Arg(20)
    ->Arg(2000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
// At its speed the 100,000-record page (300 MB) would take most of a minute per run.
BENCHMARK(BM_JudgeRecordPage)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanStdRegex)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanMemmem)->Arg(20)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTable)->Arg(20)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeIconv)->Arg(20)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
