#include "monitor/record_pattern.h"

#include <string>

namespace qelt {

namespace {

std::string run(std::size_t count, char c) {
    return std::string(count, c);
}

// The markup between the cells, written piece by piece as the page lays it out.
Text buildRecordPattern() {
    const std::string crlf = "\r\n";
    const auto tabs = [](std::size_t n) { return run(n, '\t'); };
    const auto spaces = [](std::size_t n) { return run(n, ' '); };
    const std::string group = "(.*?)";
    Text p;
    p += "consumeBizNo\">";
    p += crlf + tabs(8) + spaces(3);
    p += group;  // 1: trade number
    p += tabs(8);
    p += "</div>";
    p += crlf + tabs(7) + spaces(3);
    p += "</td>";
    p += crlf + tabs(7) + spaces(3);
    p += "<td class=\"time\">";
    p += group;  // 2: time
    p += "</td>";
    p += crlf + tabs(1) + spaces(27);
    p += "<td class=\"info\">";
    p += crlf + tabs(8);
    p += "<ul>";
    p += crlf + tabs(17);
    p += "<li class=\"name\">";
    p += crlf + tabs(40);
    p += group;  // 3: name line with the memo
    p += crlf + tabs(9);
    p += "</li>";
    p += crlf + tabs(37) + spaces(32);
    p += "</ul>";
    p += crlf + tabs(9) + spaces(27);
    p += "</td>";
    p += crlf + tabs(7) + spaces(3) + tabs(9);
    p += "<td class=\"amount income\">";
    p += group;  // 4: amount
    p += "</td>";
    return p;
}

}  // namespace

const Text& recordPattern() {
    static const Text pattern = buildRecordPattern();
    return pattern;
}

std::vector<PaymentRecord> readPaymentRecords(RegexMatcher& matcher, std::string_view pageText) {
    std::vector<PaymentRecord> records;
    matcher.create(recordPattern(), pageText, /*caseSensitive=*/true, /*multiline=*/true,
                   /*global=*/true);
    const int count = matcher.matchCount();
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        records.push_back({matcher.submatchText(i, 1), matcher.submatchText(i, 2),
                           matcher.submatchText(i, 3), matcher.submatchText(i, 4)});
    }
    return records;
}

}  // namespace qelt
