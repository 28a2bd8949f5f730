#pragma once
// The payment records of the Alipay record page, read with one regular expression.

#include <string_view>
#include <vector>

#include "matcher/regex_matcher.h"
#include "text/text.h"

namespace qelt {

// One record of the page, the texts exactly as captured (no trimming, no conversion).
struct PaymentRecord {
    Text tradeNumber;  // the consumeBizNo cell
    Text time;
    Text memo;    // the name line, which holds the buyer's memo
    Text amount;  // the income amount cell
};

// The pattern of one record (438 bytes): its groups 1 to 4 are the fields of PaymentRecord.
// The whitespace between the tags must match the page byte for byte, and only rows whose
// amount cell has the class "amount income" (money received) are records.
const Text& recordPattern();

// Every record of the page, in page order. The matcher is the caller's, so the compiled
// pattern and the buffers serve one page after another.
//
// The memo is the buyer's text inside the page. The service prints a trade number as digits
// and no field over more than one line or with markup in it, so a match whose trade number
// is not digits or whose field holds CR, LF, '<' or '>' is buyer text laid out like a
// record, and is not a record. Each match is judged by its own bytes alone, so a payment
// is read or left out alike on every page that lists it (a judgement that looked at the
// rest of the page could leave a payment out of the baseline and deliver it later). Rows
// written whole and well-formed into a memo over several lines would still read as records:
// no page could tell them from real ones, so the guard there is that the service shows a
// memo on one line.
std::vector<PaymentRecord> readPaymentRecords(RegexMatcher& matcher, std::string_view pageText);
// The same; the matches left out are added to leftOut, in page order, for the seller to see
// (a real payment whose memo holds markup or a line break is listed, never delivered).
std::vector<PaymentRecord> readPaymentRecords(RegexMatcher& matcher, std::string_view pageText,
                                              std::vector<PaymentRecord>* leftOut);
// Whether a match's fields are as the service prints them (above).
bool isServicePrinted(const PaymentRecord& record);
// Digits only, at least one: a trade number as the service prints it.
bool isTradeNumber(std::string_view trade);

// The record pattern up to the amount cell, whose class tells money received from paid out:
// every row of the list, whatever its amount cell says (groups 1 to 3 as the record's).
const Text& listedRowPattern();
// The trade numbers of every row the page lists as the service prints rows, money received
// and paid out alike, in page order: what a later read compares its rows with, to count the
// rows listed between two reads.
std::vector<Text> readListedTradeNumbers(RegexMatcher& matcher, std::string_view pageText);

// The most history passes a start of monitoring makes. Every pass fetches the same first
// page, so the passes after the first only find payments made while the pass runs; ten
// follow total / 20 + 1 for a history of up to 199 records, and bound any total, a huge or
// a forged one, to as many fetches in a row as 100 seconds of polling make.
constexpr int kMostHistoryPasses = 10;

// The record total the page's pager states ("条，共" total " 条"); 0 when it states none. The
// pager is the last one of the page, and counts only when it stands after the last amount
// cell: a buyer's memo always comes before the amount cell of its own row, so a pager text in
// a memo is never read.
int StatedRecordTotal(std::string_view page);

// Whether the page states a total at all: a pager whose count is digits, where
// StatedRecordTotal looks for it ("共 0 条" included).
bool StatesRecordTotal(std::string_view page);

// The number of history passes announced by the first page: its StatedRecordTotal / 20 + 1,
// from 1 to kMostHistoryPasses.
int HistoryPassCount(std::string_view firstPage);
// The same for the total a page states.
int HistoryPassCountOf(int statedTotal);

}  // namespace qelt
