// libFuzzer target: a card-key file the seller chose, in both forms, and the CSV fields the
// export writes. No key read from a file spans lines (a list cell cannot); a field written
// for a spreadsheet reads back as itself (an apostrophe before a formula); an amount read in
// cents is written back to the same number.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "sales/sale_amount.h"
#include "stock/csv.h"
#include "stock/stock_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelt;
    FuzzedDataProvider input(data, size);
    const bool csv = input.ConsumeBool();
    const Text field = input.ConsumeRandomLengthString(64);
    const Text amount = input.ConsumeRandomLengthString(24);
    const Text file = input.ConsumeRemainingBytesAsString();

    StockImportInput form;
    form.form = csv ? StockFileForm::Csv : StockFileForm::KeyLines;
    form.known.stock = {"k"};
    const StockImport import = ParseStockFile(file, form);
    FUZZ_CHECK(import.duplicates.size() == import.rows.size());
    for (const StockRow& row : import.rows) {
        FUZZ_CHECK(row.key.find('\n') == Text::npos);
        if (!csv) FUZZ_CHECK(!row.key.empty());
    }
    FUZZ_CHECK(import.counts.Total() <= static_cast<int>(import.rows.size()));

    const std::vector<CsvRecord> back = ParseCsv(CsvField(field) + "," + CsvField("x"));
    FUZZ_CHECK(back.size() == 1 && !back[0].malformed && back[0].fields.size() == 2);
    const Text& read = back[0].fields[0];
    FUZZ_CHECK(read == field || read == "'" + field);
    FUZZ_CHECK(read.empty() ||
               (read[0] != '=' && read[0] != '+' && read[0] != '-' && read[0] != '@'));

    if (const auto cents = AmountInCents(amount)) {
        FUZZ_CHECK(*cents >= 0);
        FUZZ_CHECK(AmountInCents(CentsText(*cents)) == cents);
    }
    return 0;
}
