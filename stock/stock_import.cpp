#include "stock/stock_import.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "stock/csv.h"

namespace qelt {

namespace {

// How many rows pass between two progress reports.
constexpr std::size_t kProgressStep = 4096;

bool isHeader(const TextList& fields) {
    if (fields.size() != 3) return false;
    const Text first = toLowerCase(trimBothEnds(fields[0]));
    return first == "identifier" || first == GBK("识别符");
}

StockImport cancelledImport() {
    StockImport import;
    import.cancelled = true;
    return import;
}

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

}  // namespace

StockFileForm FormOfFile(std::string_view fileName) {
    return toLowerCase(textRight(fileName, 4)) == ".csv" ? StockFileForm::Csv
                                                         : StockFileForm::KeyLines;
}

StockImport ParseStockFile(std::string_view bytes, const StockImportInput& input,
                           const ImportProgress& progress, const std::atomic<bool>* cancel) {
    StockImport result;
    result.encoding = DetectEncoding(bytes);
    const Text text = DecodeToGbk(bytes, result.encoding);
    auto report = [&](std::size_t done, std::size_t total) {
        if (progress && total > 0) progress(static_cast<int>(done * 1000 / total));
    };

    if (input.form == StockFileForm::KeyLines) {
        std::vector<std::string_view> lines;
        splitAtDelimiterBytes(text, "\n", lines);
        result.rows.reserve(lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            std::string_view line = lines[k];
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (!line.empty()) result.rows.push_back({input.identifier, Text(line), input.price});
            if (k % kProgressStep == 0) {
                if (cancelled(cancel)) return cancelledImport();
                report(k, lines.size() * 2);
            }
        }
    } else {
        const std::vector<CsvRecord> records = ParseCsv(text);
        result.rows.reserve(records.size());
        for (std::size_t k = 0; k < records.size(); ++k) {
            // Before anything that skips a row: a file of unreadable rows can be cancelled too.
            if (k % kProgressStep == 0) {
                if (cancelled(cancel)) return cancelledImport();
                report(k, records.size() * 2);
            }
            const CsvRecord& record = records[k];
            if (k == 0 && !record.malformed && isHeader(record.fields)) continue;
            const bool breaks =
                std::any_of(record.fields.begin(), record.fields.end(),
                            [](const Text& f) { return f.find_first_of("\r\n") != Text::npos; });
            if (record.malformed || breaks || record.fields.size() != 3) {
                if (result.unreadableRows++ == 0) result.firstUnreadableLine = record.line;
                continue;
            }
            result.rows.push_back({record.fields[0], record.fields[1], record.fields[2]});
        }
    }

    if (cancelled(cancel)) return cancelledImport();
    std::vector<std::string_view> keys;
    keys.reserve(result.rows.size());
    for (const StockRow& row : result.rows)
        keys.push_back(row.key);
    DuplicateCheck check = CheckDuplicates(keys, input.known);
    result.duplicates = std::move(check.kinds);
    result.counts = check.counts;
    if (progress) progress(1000);
    return result;
}

}  // namespace qelt
