#include "monitor/scan_health.h"

#include "health/shop_health.h"
#include "monitor/record_page_check.h"

namespace qelt {

Text ReadRecordPage(WorkerContext& context) {
    FetchedPage fetched = context.page.Fetch(context.stop);
    ShopHealth* health = context.health;
    if (!fetched.fetched) {
        if (health && !context.stop.Raised()) health->ScanFailed(fetched.error);
        return {};
    }
    const PageVerdict verdict = JudgeRecordPage(fetched.page);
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
    return verdict.kind == PageKind::Records ? std::move(fetched.page) : Text();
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
