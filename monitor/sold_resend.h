#pragma once
// 重新发送 from the sold list: a buyer whose delivery mail was lost or filtered gets the same
// key again, at the same address, for the same trade; never a new key, never another trade's.
//
// A resend is the seller's own act, not a delivery: it claims nothing in the ledger (the trade
// was mailed once already, and the claim exists to keep a delivery from mailing it twice) and
// takes nothing from the stock. It needs the ledger to know the trade's first mail as sent and
// the sold row as "成功", so a row typed into the sold list by hand, or one whose mail may not
// have gone out, mails nothing. Its outcome is noted in the sold row's status after the sale's
// own time (records/list_words.h); the journal holds the resend before its mail and the new
// status once it went out, so a crash in between leaves the note to the next start.
//
// On the thread that mails (monitor/unserved_desk.h), as every seller's request that mails.

#include <string_view>

#include "monitor/unserved_desk.h"
#include "monitor/worker_context.h"

namespace qelt {

// The trade has an open 待确认 row: its resend is that row's (ResendSame), which settles it.
bool SaleAwaitsConfirmation(WorkerContext& context, std::string_view tradeNumber);

UnservedAnswer ResendSale(WorkerContext& context, const UnservedRequest& request);

}  // namespace qelt
