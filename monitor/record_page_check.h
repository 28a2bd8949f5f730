#pragma once
// Whether a fetched page is the record page, and whether its records can still be read. Only
// a record page whose records the pattern reads may stand for the payments listed (the
// baseline) or be read for new ones: the sign-in page, or any page without the record list,
// lists none because the seller is signed out, not because nobody paid.

#include <string_view>
#include <vector>

#include "monitor/record_pattern.h"
#include "text/text.h"

namespace qelt {

enum class PageKind {
    Records,        // the record page, read as it should be (with or without records)
    SignIn,         // the sign-in page
    NoRecordList,   // some other page: no record list on it
    PatternBroken,  // the record page says it holds records, and the pattern finds none
};

struct PageVerdict {
    PageKind kind = PageKind::Records;
    Text detail;  // GBK, for the seller; empty for Records
};

// The record list's table, which the record page has whether it lists records or none.
inline constexpr std::string_view kRecordListMark = "id=\"tradeRecordsIndex\"";

// records: what readPaymentRecords read from page, the records the worker would take from it.
// A page whose records are all left out (trade numbers no longer digits, markup in a field)
// is as broken as one the pattern does not match at all. The rows paid out, which the record
// pattern leaves out rightly, are looked for with a matcher of the calling thread's own, so
// the worker's stays compiled.
PageVerdict JudgeRecordPage(std::string_view page, const std::vector<PaymentRecord>& records);

}  // namespace qelt
