#include "stock/csv.h"

#include <utility>

namespace qelt {

namespace {

bool isFormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Whether CsvField guards the field: its first byte after any apostrophes starts a formula.
bool needsGuard(std::string_view field) {
    const std::size_t first = field.find_first_not_of('\'');
    return first != std::string_view::npos && isFormulaStart(field[first]);
}

}  // namespace

void CsvReader::put(char c) {
    if (limits_.dropAfterLineBreak && record_.lineBreak) {
        record_.cut = true;
        return;
    }
    field_ += c;
}

void CsvReader::endField() {
    if (limits_.mostFields != 0 && record_.fields.size() >= limits_.mostFields) {
        record_.cut = true;
    } else {
        record_.fields.push_back(std::move(field_));
    }
    field_.clear();
}

void CsvReader::Feed(std::string_view text, bool last,
                     const std::function<void(CsvRecord&)>& onRecord) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto atLineEnd = [&](std::size_t k) { return k < n && (text[k] == '\n' || text[k] == '\r'); };
    // Steps over one line break at k, counting it.
    auto skipLineEnd = [&](std::size_t& k) {
        if (text[k] == '\r' && k + 1 < n && text[k + 1] == '\n') ++k;
        ++k;
        ++line_;
    };
    while (inQuotes_ || i < n) {
        const bool resume = inQuotes_;
        if (!resume) {
            if (atLineEnd(i)) {
                skipLineEnd(i);
                continue;
            }
            record_ = CsvRecord{};
            record_.line = line_;
        }
        inQuotes_ = false;
        for (bool quoted = resume;; quoted = false) {
            if (quoted || (i < n && text[i] == '"')) {
                if (!quoted) ++i;
                bool closed = false;
                while (i < n) {
                    const char c = text[i];
                    if (c == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            put('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (c == '\n' || c == '\r') {
                        if (c == '\n' || !(i + 1 < n && text[i + 1] == '\n')) ++line_;
                        put(c);
                        record_.lineBreak = true;
                    } else {
                        put(c);
                    }
                    ++i;
                }
                if (!closed && !last) {
                    // The field goes on in the next part.
                    inQuotes_ = true;
                    return;
                }
                if (!closed) record_.malformed = true;
                // Anything between the closing quote and the next comma is not RFC 4180.
                while (i < n && text[i] != ',' && !atLineEnd(i)) {
                    record_.malformed = true;
                    put(text[i++]);
                }
            } else {
                const std::size_t start = i;
                while (i < n && text[i] != ',' && !atLineEnd(i))
                    ++i;
                field_.assign(text.substr(start, i - start));
            }
            endField();
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) skipLineEnd(i);
        onRecord(record_);
    }
}

std::vector<CsvRecord> ParseCsv(std::string_view text) {
    std::vector<CsvRecord> records;
    CsvReader reader;
    reader.Feed(text, true,
                [&records](CsvRecord& record) { records.push_back(std::move(record)); });
    return records;
}

Text CsvField(std::string_view field) {
    Text value;
    if (needsGuard(field)) value = "'";
    value += field;
    const bool needsQuotes = value.find_first_of(",\"\r\n") != Text::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsQuotes) return value;
    Text quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string_view UnguardedCsvField(std::string_view field) {
    if (field.starts_with('\'') && needsGuard(field.substr(1))) field.remove_prefix(1);
    return field;
}

}  // namespace qelt
