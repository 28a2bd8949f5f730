#include "page/record_page_check.h"

#include "matcher/regex_matcher.h"
#include "page/record_pattern.h"
#include "platform/base/codepage.h"
#include "text/extract.h"

namespace qelt {

namespace {

// A row of the list paid out: the record pattern with the other amount cell. A page of
// expenses alone holds rows the record pattern rightly leaves out, and has not changed. Two
// patterns of plain text, not one with a choice in it, keep the matcher on its fast road
// over the page's bytes.
const Text& outlayRowPattern() {
    static const Text pattern = replaceSubtext(recordPattern(), "<td class=\"amount income\">",
                                               "<td class=\"amount outlay\">");
    return pattern;
}

// Whether the page holds a row paid out as the service prints rows: one the reading of
// records would take, were it money received.
bool holdsOutlay(std::string_view page) {
    thread_local RegexMatcher matcher;
    matcher.create(outlayRowPattern(), page, /*caseSensitive=*/true, /*multiline=*/true,
                   /*global=*/true);
    const int count = matcher.matchCount();
    for (int i = 1; i <= count; ++i) {
        if (isServicePrinted({matcher.submatchText(i, 1), matcher.submatchText(i, 2),
                              matcher.submatchText(i, 3), matcher.submatchText(i, 4)}))
            return true;
    }
    return false;
}

// Looked for byte by byte, with no regard to where characters begin: a password field found
// inside a character could only make a page without records look like the sign-in page, never
// let a record through.
bool holds(std::string_view page, std::string_view part) {
    return page.find(part) != std::string_view::npos;
}

// Whether the page shows its pager at all, "共 0 条" included: the one part of the record page
// known to stand whether it lists records or none. Looked for where StatedRecordTotal looks,
// after the last amount cell, so that a pager text in a buyer's memo is not the page's.

bool looksLikeSignIn(std::string_view page) {
    const Text lower = toLowerCase(page);
    return holds(lower, "type=\"password\"") || holds(lower, "type='password'") ||
           holds(lower, "type=password");
}

// The page's title, when it has a short one on one line: the seller recognises a page by it.
Text titleOf(std::string_view page) {
    constexpr std::string_view open = "<title>";
    const std::size_t start = page.find(open);
    if (start == std::string_view::npos) return {};
    const std::size_t end = page.find("</title>", start);
    constexpr std::size_t kLongest = 80;
    if (end == std::string_view::npos || end - start - open.size() > kLongest) return {};
    const Text title = trimBothEnds(page.substr(start + open.size(), end - start - open.size()));
    if (title.empty() || title.find_first_of("\r\n<>") != Text::npos) return {};
    return GBK("（标题“") + title + GBK("”）");
}

}  // namespace

PageVerdict JudgeRecordPage(std::string_view page, const std::vector<PaymentRecord>& records) {
    if (!records.empty()) return {};
    const int total = StatedRecordTotal(page);
    // The list of a shop nobody paid yet, told before the rows paid out are looked for: a
    // scan of it costs no second pass of a matcher over the page.
    if (total == 0 && StatesRecordTotal(page)) return {};
    if (holdsOutlay(page)) return {};
    // A pager with records and no row read: the record page was redone, not signed out of.
    // Sending the seller to sign in again would never end.
    if (total > 0)
        return {PageKind::PatternBroken, GBK("页面显示共 ") + toText(total) +
                                             GBK(" 条记录，但一条也读不出：页面的格式变了") +
                                             titleOf(page)};
    if (looksLikeSignIn(page))
        return {PageKind::SignIn, GBK("交易记录页面答复了登录页面") + titleOf(page)};
    return {PageKind::NoRecordList, GBK("答复的页面没有交易记录列表") + titleOf(page)};
}

}  // namespace qelt
