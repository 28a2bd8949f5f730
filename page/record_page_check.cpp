#include "page/record_page_check.h"

#include "matcher/regex_matcher.h"
#include "page/record_pattern.h"
#include "platform/base/codepage.h"
#include "platform/base/per_thread.h"
#include "text/extract.h"

namespace qelt {

namespace {

// Whether the page holds a row as the service prints rows, up to its amount cell: with no
// record read, a row paid out (a page of expenses alone holds rows the record pattern rightly
// leaves out, and has not changed). The amount cell's class is not looked at: only the class
// of money received is known.
bool holdsOutlay(std::string_view page) {
    RegexMatcher& matcher = platform::perThread<RegexMatcher>();
    matcher.create(listedRowPattern(), page, /*caseSensitive=*/true, /*multiline=*/true,
                   /*global=*/true);
    const int count = matcher.matchCount();
    for (int i = 1; i <= count; ++i) {
        if (isServicePrinted({matcher.submatchText(i, 1),
                              matcher.submatchText(i, 2),
                              matcher.submatchText(i, 3),
                              {}}))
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
