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
std::vector<PaymentRecord> readPaymentRecords(RegexMatcher& matcher, std::string_view pageText);

}  // namespace qelt
