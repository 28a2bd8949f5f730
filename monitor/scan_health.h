#pragma once
// What the payment worker tells the shop's health (health/shop_health.h) of its scans: each
// fetch's outcome, and the span in which monitoring runs.

#include <vector>

#include "monitor/worker_context.h"
#include "page/record_pattern.h"

namespace qelt {

// The record page of one scan, as the worker may read it: its text when it is the record page
// with records the pattern reads (or with none listed); empty when the fetch failed, or the
// answer is the sign-in page, a page with neither record rows nor pager, or a record page
// whose records the pattern no longer finds (page/record_page_check.h). Such a page is never a
// baseline and never read for records. Each outcome is told to context.health; a fetch cut short by
// the stop request is not.
struct RecordPageRead {
    Text page;
    // Read from page with the caller's matcher: the records the page lists.
    std::vector<PaymentRecord> records;
    // The matches left out of records (markup or a line break in a field), in page order;
    // given also when the page is not read for them.
    std::vector<PaymentRecord> leftOut;
};
RecordPageRead ReadRecordPage(WorkerContext& context, RegexMatcher& matcher);

// Monitoring runs for the health from its making to its end: a worker holds one for its life.
class MonitoringSpan {
  public:
    // Reads the sending account from the boxes, the alert mails' default recipient.
    explicit MonitoringSpan(WorkerContext& context);
    ~MonitoringSpan();
    MonitoringSpan(const MonitoringSpan&) = delete;
    MonitoringSpan& operator=(const MonitoringSpan&) = delete;

  private:
    ShopHealth* health_;
};

}  // namespace qelt
