#include "page/record_pattern.h"

#include <algorithm>
#include <string>

#include "platform/base/codepage.h"
#include "text/extract.h"

namespace qelt {

namespace {

constexpr std::string_view kIncomeCell = "<td class=\"amount income\">";
// The start of every row's amount cell, income or outlay.
constexpr std::string_view kAmountCell = "<td class=\"amount";
constexpr int kRecordsPerPage = 20;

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
    p += kIncomeCell;
    p += group;  // 4: amount
    p += "</td>";
    return p;
}

// CR, LF, '<' and '>' are below 0x40, never the second byte of a character, so the bytes can
// be looked at one by one (a plain loop: find_first_of costs as much as the match itself).
bool holdsLineOrMarkup(std::string_view field) {
    for (const char c : field) {
        if (c == '\r' || c == '\n' || c == '<' || c == '>') return true;
    }
    return false;
}

}  // namespace

bool isTradeNumber(std::string_view trade) {
    return !trade.empty() &&
           std::all_of(trade.begin(), trade.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isServicePrinted(const PaymentRecord& record) {
    if (!isTradeNumber(record.tradeNumber)) return false;
    return !holdsLineOrMarkup(record.time) && !holdsLineOrMarkup(record.memo) &&
           !holdsLineOrMarkup(record.amount);
}

const Text& recordPattern() {
    static const Text pattern = buildRecordPattern();
    return pattern;
}

std::vector<PaymentRecord> readPaymentRecords(RegexMatcher& matcher, std::string_view pageText) {
    return readPaymentRecords(matcher, pageText, nullptr);
}

std::vector<PaymentRecord> readPaymentRecords(RegexMatcher& matcher, std::string_view pageText,
                                              std::vector<PaymentRecord>* leftOut) {
    std::vector<PaymentRecord> records;
    matcher.create(recordPattern(), pageText, /*caseSensitive=*/true, /*multiline=*/true,
                   /*global=*/true);
    const int count = matcher.matchCount();
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        records.push_back({matcher.submatchText(i, 1), matcher.submatchText(i, 2),
                           matcher.submatchText(i, 3), matcher.submatchText(i, 4)});
        if (isServicePrinted(records.back())) continue;
        if (leftOut) leftOut->push_back(std::move(records.back()));
        records.pop_back();
    }
    return records;
}

const Text& listedRowPattern() {
    static const Text pattern = recordPattern().substr(0, recordPattern().find(kIncomeCell));
    return pattern;
}

std::vector<Text> readListedTradeNumbers(RegexMatcher& matcher, std::string_view pageText) {
    std::vector<Text> trades;
    matcher.create(listedRowPattern(), pageText, /*caseSensitive=*/true, /*multiline=*/true,
                   /*global=*/true);
    const int count = matcher.matchCount();
    for (int i = 1; i <= count; ++i) {
        Text trade = matcher.submatchText(i, 1);
        if (isTradeNumber(trade)) trades.push_back(std::move(trade));
    }
    return trades;
}

int StatedRecordTotal(std::string_view page) {
    // '<' is never the second byte of a character, so a plain byte search finds the last cell
    // exactly; the pager is looked for in the little that follows it only, as every scan asks.
    const std::size_t cell = page.rfind(kAmountCell);
    const std::string_view tail = cell == std::string_view::npos ? page : page.substr(cell);
    const Text& marker = GBK("条，共");
    const int pager = findTextReverse(tail, marker);
    if (pager == -1) return 0;
    return std::max(0, toInt(textBetween(tail, marker, GBK(" 条"), pager)));
}

bool StatesRecordTotal(std::string_view page) {
    const std::size_t cell = page.rfind(kAmountCell);
    const std::string_view tail = cell == std::string_view::npos ? page : page.substr(cell);
    const Text& marker = GBK("条，共");
    const int pager = findTextReverse(tail, marker);
    if (pager == -1) return false;
    const Text count = trimBothEnds(textBetween(tail, marker, GBK(" 条"), pager));
    return !count.empty() && count.find_first_not_of("0123456789") == Text::npos;
}

int HistoryPassCount(std::string_view firstPage) {
    return HistoryPassCountOf(StatedRecordTotal(firstPage));
}

int HistoryPassCountOf(int statedTotal) {
    return std::clamp(statedTotal / kRecordsPerPage + 1, 1, kMostHistoryPasses);
}

}  // namespace qelt
