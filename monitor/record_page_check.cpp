#include "monitor/record_page_check.h"

#include "matcher/regex_matcher.h"
#include "monitor/record_pattern.h"
#include "platform/base/codepage.h"
#include "text/extract.h"

namespace qelt {

namespace {

// A row of the list, money received or paid out: a page of expenses alone holds records the
// pattern rightly leaves out, and has not changed.
const Text& anyRowPattern() {
    static const Text pattern = replaceSubtext(recordPattern(), "<td class=\"amount income\">",
                                               "<td class=\"amount (?:income|outlay)\">");
    return pattern;
}

bool looksLikeSignIn(std::string_view page) {
    const Text lower = toLowerCase(page);
    return findText(lower, "type=\"password\"") != -1 || findText(lower, "type='password'") != -1 ||
           findText(lower, "type=password") != -1;
}

// The page's title, when it has a short one on one line: the seller recognises a page by it.
Text titleOf(std::string_view page) {
    const int start = findText(page, "<title>");
    if (start == -1) return {};
    const int end = findText(page, "</title>", start);
    constexpr int kLongest = 80;
    if (end == -1 || end - start - 7 > kLongest) return {};
    const Text title = trimBothEnds(page.substr(start + 7, end - start - 7));
    if (title.empty() || title.find_first_of("\r\n<>") != Text::npos) return {};
    return GBK("（标题“") + title + GBK("”）");
}

}  // namespace

int StatedRecordTotal(std::string_view page) {
    const Text& marker = GBK("条，共");
    const int pager = findTextReverse(page, marker);
    if (pager == -1) return 0;
    return toInt(textBetween(page, marker, GBK(" 条"), pager));
}

PageVerdict JudgeRecordPage(std::string_view page) {
    if (findText(page, kRecordListMark) == -1) {
        if (looksLikeSignIn(page))
            return {PageKind::SignIn, GBK("交易记录页面答复了登录页面") + titleOf(page)};
        return {PageKind::NoRecordList, GBK("答复的页面没有交易记录列表") + titleOf(page)};
    }
    const int total = StatedRecordTotal(page);
    if (total <= 0) return {};
    // One match is enough, and the first row is near the top of the page.
    thread_local RegexMatcher matcher;
    matcher.create(anyRowPattern(), page, /*caseSensitive=*/true, /*multiline=*/true,
                   /*global=*/false);
    if (matcher.matchCount() > 0) return {};
    return {PageKind::PatternBroken,
            GBK("页面显示共 ") + toText(total) + GBK(" 条记录，但一条也读不出：页面的格式变了")};
}

}  // namespace qelt
