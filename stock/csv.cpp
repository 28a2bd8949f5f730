#include "stock/csv.h"

namespace qelt {

std::vector<CsvRecord> ParseCsv(std::string_view text) {
    std::vector<CsvRecord> records;
    std::size_t i = 0;
    int line = 1;
    const std::size_t n = text.size();
    auto atLineEnd = [&](std::size_t k) { return k < n && (text[k] == '\n' || text[k] == '\r'); };
    // Steps over one line break at k, counting it.
    auto skipLineEnd = [&](std::size_t& k) {
        if (text[k] == '\r' && k + 1 < n && text[k + 1] == '\n') ++k;
        ++k;
        ++line;
    };
    while (i < n) {
        if (atLineEnd(i)) {
            skipLineEnd(i);
            continue;
        }
        CsvRecord record;
        record.line = line;
        while (true) {
            Text field;
            if (i < n && text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n')))
                        ++line;
                    field += text[i++];
                }
                if (!closed) record.malformed = true;
                // Anything between the closing quote and the next comma is not RFC 4180.
                while (i < n && text[i] != ',' && !atLineEnd(i)) {
                    record.malformed = true;
                    field += text[i++];
                }
            } else {
                const std::size_t start = i;
                while (i < n && text[i] != ',' && !atLineEnd(i))
                    ++i;
                field.assign(text.substr(start, i - start));
            }
            record.fields.push_back(std::move(field));
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) skipLineEnd(i);
        records.push_back(std::move(record));
    }
    return records;
}

Text CsvField(std::string_view field) {
    Text value;
    if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' ||
                           field[0] == '@' || field[0] == '\t' || field[0] == '\r')) {
        value = "'";
    }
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

}  // namespace qelt
