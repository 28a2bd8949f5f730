#pragma once
// A record page and a mail server for the worker's logic, scripted by the fetch.

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "delivery/monitor_host.h"
#include "platform/base/codepage.h"
#include "tests/monitor/record_page.h"

namespace qelt::test {

// Serves generated record pages; a hook may change the rows or stop the worker as the n-th
// fetch (1-based) happens, and the fetches in `failing` fail (a 500 or a time-out: no page).
class ScriptedPages : public PageSource {
  public:
    FetchedPage Fetch(const StopRequest&) override {
        ++fetches;
        if (auto hook = onFetch.find(fetches); hook != onFetch.end()) hook->second();
        return failing.count(fetches) ? Text() : recordPage(rows, total);
    }
    std::vector<PageRow> rows;
    // The pager's total when it is not the number of rows.
    std::optional<Text> total;
    std::map<int, std::function<void()>> onFetch;
    std::set<int> failing;
    std::atomic<int> fetches{0};
};

class CountingMail : public MailSender {
  public:
    MailResult Send(const Text&, const Text&, const Text& recipient, const Text&) override {
        recipients.push_back(recipient);
        if (onSend) onSend();
        return result;
    }
    MailResult result{MailOutcome::Sent, {}};
    std::vector<Text> recipients;
    std::function<void()> onSend;
};

inline PageRow payment(const char* trade, const char* memo, const char* amount = "0.01") {
    return {trade, "2026.12.20 10:00", platform::utf8ToGbk(memo), amount, true};
}

}  // namespace qelt::test
