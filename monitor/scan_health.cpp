#include "monitor/scan_health.h"

#include "health/shop_health.h"
#include "monitor/record_page_check.h"

namespace qelt {

RecordPageRead ReadRecordPage(WorkerContext& context, RegexMatcher& matcher) {
    FetchedPage fetched = context.page.Fetch(context.stop);
    ShopHealth* health = context.health;
    if (!fetched.fetched) {
        if (health && !context.stop.Raised()) {
            if (fetched.signInRefused) {
                health->ScanSignedOut(fetched.error);
            } else {
                health->ScanFailed(fetched.error);
            }
        }
        return {};
    }
    // Judged by the records the worker will take from it, read once: a page whose rows the
    // pattern still matches but the reading leaves out lists nothing the worker can deliver.
    RecordPageRead read{std::move(fetched.page), {}, {}};
    read.records = readPaymentRecords(matcher, read.page, &read.leftOut);
    const PageVerdict verdict = JudgeRecordPage(read.page, read.records);
    if (health) {
        switch (verdict.kind) {
            case PageKind::Records:
                health->ScanRead();
                break;
            case PageKind::SignIn:
            case PageKind::NoRecordList:
                health->ScanSignedOut(verdict.detail);
                break;
            case PageKind::PatternBroken:
                health->ScanPageChanged(verdict.detail);
                break;
        }
    }
    if (verdict.kind != PageKind::Records) {
        // Markup in every memo may be the page redone: not read, told as changed. The
        // payments left out still go to 待处理 for the seller.
        RecordPageRead unread;
        unread.leftOut = std::move(read.leftOut);
        return unread;
    }
    return read;
}

MonitoringSpan::MonitoringSpan(WorkerContext& context) : health_(context.health) {
    if (!health_) return;
    Text mailbox;
    context.host.RunOnUi(
        [&](WindowSide& side) { mailbox = side.MailAccount() + side.MailProvider(); });
    health_->MonitoringStarted(mailbox);
}

MonitoringSpan::~MonitoringSpan() {
    if (health_) health_->MonitoringStopped();
}

}  // namespace qelt
