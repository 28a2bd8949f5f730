// libFuzzer target: the record page read with RecordPattern. The first byte picks the form:
// even, the input is the page itself; odd, the input gives the four fields of records laid
// out as the page lays them out, between stretches of arbitrary markup, and every record
// whose fields the service could have printed must come back with them exactly as written,
// the others not at all. The history pass count of any page stays within its bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "page/record_pattern.h"
#include "text/text.h"

namespace {

using namespace qelt;

// The page's markup of one record: the pattern's text with each lazy group replaced by its
// field (the pattern holds no other metacharacter).
Text recordMarkup(const std::vector<Text>& fields) {
    const TextList pieces = splitText(recordPattern(), "(.*?)");
    Text markup;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        markup += pieces[i];
        if (i < fields.size()) markup += fields[i];
    }
    return markup;
}

// A field the pattern reads back whole: one line (the dot stops at CR and LF), and an amount
// that does not hold the "</td>" that ends it.
Text takeField(FuzzedDataProvider& input, bool isAmount) {
    Text field = input.ConsumeRandomLengthString(64);
    std::erase_if(field, [](char c) { return c == '\r' || c == '\n'; });
    // Byte by byte: "</td>" after a stray lead byte still ends the cell.
    for (std::size_t at; isAmount && (at = field.find("</td>")) != Text::npos;)
        field.erase(at, 5);
    return field;
}

// A trade number of digits, fields without line breaks or markup.
bool servicePrinted(const std::vector<Text>& fields) {
    if (fields[0].empty() || fields[0].find_first_not_of("0123456789") != Text::npos) return false;
    for (const Text& field : fields) {
        if (field.find_first_of("\r\n<>") != Text::npos) return false;
    }
    return true;
}

void checkRecordsOf(const Text& page, const std::vector<PaymentRecord>& records) {
    for (const PaymentRecord& r : records) {
        FUZZ_CHECK(servicePrinted({r.tradeNumber, r.time, r.memo, r.amount}));
        for (const Text* field : {&r.tradeNumber, &r.time, &r.memo, &r.amount})
            FUZZ_CHECK(page.find(*field) != Text::npos);
    }
    const int passes = HistoryPassCount(page);
    FUZZ_CHECK(passes >= 1 && passes <= kMostHistoryPasses);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RegexMatcher matcher;
    FuzzedDataProvider input(data, size);
    if (input.ConsumeIntegral<std::uint8_t>() % 2 == 0) {
        const Text page = input.ConsumeRemainingBytesAsString();
        checkRecordsOf(page, readPaymentRecords(matcher, page));
        return 0;
    }
    Text page;
    std::vector<std::vector<Text>> written;
    while (input.remaining_bytes() > 0 && written.size() < 8) {
        // Markup between records that holds no part of a record's markup of its own.
        Text between = input.ConsumeRandomLengthString(32);
        if (between.find("consumeBizNo") != Text::npos) between.clear();
        page += between;
        // An ASCII byte before the record, so no double-byte character swallows its first
        // byte.
        page += "\n";
        // Mostly a trade number as the service prints it, so that records come back.
        const bool digits = input.ConsumeProbability<float>() < 0.75f;
        std::vector<Text> fields;
        for (int f = 0; f < 4; ++f)
            fields.push_back(takeField(input, f == 3));
        if (fields[0].find("consumeBizNo") != Text::npos) fields[0].clear();
        if (digits) {
            std::erase_if(fields[0], [](char c) { return c < '0' || c > '9'; });
            fields[0].insert(0, "2");
        }
        page += recordMarkup(fields);
        if (servicePrinted(fields)) written.push_back(fields);
    }
    const std::vector<PaymentRecord> records = readPaymentRecords(matcher, page);
    checkRecordsOf(page, records);
    FUZZ_CHECK(records.size() == written.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        FUZZ_CHECK(records[i].tradeNumber == written[i][0]);
        FUZZ_CHECK(records[i].time == written[i][1]);
        FUZZ_CHECK(records[i].memo == written[i][2]);
        FUZZ_CHECK(records[i].amount == written[i][3]);
    }
    return 0;
}
