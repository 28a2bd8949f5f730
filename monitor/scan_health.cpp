#include "monitor/scan_health.h"

#include "health/shop_health.h"
#include "page/record_page_check.h"
#include "platform/base/codepage.h"

namespace qelt {

namespace {

// A ledger that cannot be read stops every delivery (DeliverRecord): a state of the shop the
// seller must hear of, told at each scan so that it follows the ledger should it be read again.
void reportLedger(WorkerContext& context) {
    ShopHealth* health = context.health;
    if (!health) return;
    const TradeLedger& ledger = context.host.Ledger();
    if (ledger.Readable()) {
        health->LedgerRead();
    } else {
        health->LedgerUnreadable(GBK("无法读取已发货交易号记录：") + ledger.Path() +
                                 GBK("；在它能读取之前不会发货"));
    }
}

}  // namespace

RecordPageRead ReadRecordPage(WorkerContext& context, RegexMatcher& matcher) {
    FetchedPage fetched = context.page.Fetch(context.stop);
    ShopHealth* health = context.health;
    reportLedger(context);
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
    reportLedger(context);
}

MonitoringSpan::~MonitoringSpan() {
    if (health_) health_->MonitoringStopped();
}

}  // namespace qelt
