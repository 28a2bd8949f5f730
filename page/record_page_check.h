#pragma once
// Whether a fetched page is the record page, and whether its records can still be read. Only
// a record page whose records the pattern reads may stand for the payments listed (the
// baseline) or be read for new ones: the sign-in page, or any page that is not the record
// page, lists none because the seller is signed out, not because nobody paid.
//
// The page is known by what the service is known to print, nothing else: the record rows as
// the record pattern reads them (money received, or the same rows paid out) and the pager
// text "条，共 N 条". No id, class or table around them is known to be the service's: a page
// judged by one is 未登录 or 页面异常 for as long as the service prints it otherwise, and its
// payments are never delivered.

#include <string_view>
#include <vector>

#include "page/record_pattern.h"
#include "text/text.h"

namespace qelt {

enum class PageKind {
    Records,        // the record page, read as it should be (with or without records)
    SignIn,         // the sign-in page
    NoRecordList,   // some other page: no record row and no pager on it
    PatternBroken,  // the page's pager says it holds records, and the pattern finds none
};

struct PageVerdict {
    PageKind kind = PageKind::Records;
    Text detail;  // GBK, for the seller; empty for Records
};

// records: what readPaymentRecords read from page, the records the worker would take from it.
//
// A page with a record is the record page, whatever else it holds. A page without one is the
// record page when it holds rows paid out (the record pattern leaves them out rightly) or a
// pager that states 0 records: the record page of a shop nobody paid yet. A pager that states
// records where no row reads (trade numbers no longer digits, markup in a field, the markup
// redone) is the record page changed. Without rows or pager, a page with a password field is
// the sign-in page, and any other page is none the worker may read: with nothing known on it,
// it may as well stand in the sign-in's place as be an empty list, and taken for the baseline
// it would have the payments listed before the start delivered once the list shows them. The
// HTTP status is judged before (401 and 403 are a refused sign-in, other errors a failed
// fetch). The rows paid out are looked for with a matcher of the calling thread's own, so the
// worker's stays compiled.
PageVerdict JudgeRecordPage(std::string_view page, const std::vector<PaymentRecord>& records);

}  // namespace qelt
