#pragma once
// Recovery at start from a crash in the middle of a delivery.
//
// A delivery writes its sale (marked as being sent) before it takes the key out of the stock
// file, and mails the key only after both writes. So a sale still marked as being sent whose
// key is also still in stock was cut short before its mail could go out: the sale is dropped
// and the key stays for the next buyer. A sale marked as being sent without its key in stock
// may have been mailed: it stays, for the seller to check.

#include "shell/record_list.h"

namespace qelt {

// The status a sold row carries while its mail is being sent, followed by the time.
const Text& SaleBeingSentMark();

// True when a sale was dropped (the sold list changed).
bool SettleInterruptedSales(const RecordList& products, RecordList& sold);

}  // namespace qelt
