#pragma once
// The delivery's side of the trade ledger (records/trade_ledger.h): before any delivery, the
// ledger says whether the payment's trade had a mail attempted already, whatever the lists
// show now; such a payment gets no other mail, and its row shows what became of the first.

#include "delivery/monitor_host.h"

namespace qelt {

// The payment's status in the monitor list for what the ledger holds of its mail: sent, failed
// (refused, or settled by hand), or sending for one that may have gone out (the seller checks
// it); the words of records/list_words.h.
Text PaymentStatusOf(TradeMail mail);

// Inside a step on the window's thread. True when the trade had a mail attempted already: its
// monitor row then shows that mail's status, and the delivery ends there.
bool ShowEarlierMail(WindowSide& side, std::string_view tradeNumber, RowId monitorRow);

}  // namespace qelt
