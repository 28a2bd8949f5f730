#pragma once
// The rows of the 待处理 list (records/record_columns.h UnservedColumn): one for each payment
// seen that has not ended in a mail sent, with its reason, kept after it is settled (served
// later, or settled by the seller) with how and when. A payment has at most one open row.

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "records/record_list.h"
#include "records/trade_ledger.h"
#include "text/text.h"

namespace qelt {

enum class UnservedReason {
    NoProduct,       // 无此商品: no stock or sold row ever had the identifier
    NoStock,         // 库存不足: the identifier is known, no row of it is left
    WrongAmount,     // 金额不符: the amount differs from the price
    UnreadableMemo,  // 备注无法识别: no separator, no identifier, or a QQ number not digits
    MailFailed,      // the payment's failed word: refused, or never sent; tried again by itself
    MayHaveGoneOut,  // 待确认: the mail may have reached the buyer; never tried again by itself
    // 监控停止期间的付款: paid while monitoring was off, and the window's start does not mail
    // such payments by itself (the history option unticked); the seller serves it by hand.
    PaidWhileStopped,
};

// The detail of a row whose last mail the program ended in the middle of (GBK).
const Text& InterruptedMailText();
// The detail of a refused mail whose row a crash kept from the list's file: the refusal's own
// words were not kept.
const Text& RefusalNotKeptText();

// The reason's text as the list shows it (GBK).
const Text& UnservedReasonText(UnservedReason reason);
// The reason of a row's text; none for a text that is no reason.
std::optional<UnservedReason> UnservedReasonOf(std::string_view text);

// What a row holds of its payment.
struct UnservedPayment {
    Text tradeNumber;
    Text time;
    Text memo;
    Text amount;
    Text identifier;
    Text qqNumber;
};

// The row of the trade not settled yet, or -1.
int FindOpenUnserved(const RecordList& unserved, std::string_view tradeNumber);
// The last row of the trade, open or settled, or -1.
int FindAnyUnserved(const RecordList& unserved, std::string_view tradeNumber);
bool IsOpenUnserved(const RecordList& unserved, int row);
// An open row whose payment stock of its identifier at its amount would serve: the product
// was sold out, or did not exist yet.
bool WaitsForStock(const RecordList& unserved, int row);
// The products (identifier and price) whose stock would serve open payments (WaitsForStock),
// for an add to ask restocks of those alone. Read once per add: an import may bring a hundred
// thousand rows.
std::set<std::pair<Text, Text>> ProductsWaitedFor(const RecordList& unserved);
// The payment of a row.
UnservedPayment UnservedPaymentOf(const RecordList& unserved, int row);

// Opens the payment's row, or updates its open one, with the reason and its detail; returns
// the row. The counts of tries and the next try are left as they are (ScheduleRetry).
int NoteUnserved(RecordList& unserved, const UnservedPayment& payment, UnservedReason reason,
                 std::string_view detail);
// Settles the row: Settled gets how and the time; no next try.
void SettleUnserved(RecordList& unserved, int row, std::string_view how, std::int64_t now);
// An open row brought in line with what the ledger holds of its trade, which is ahead of the
// list after a crash: settled once the mail went out or the seller settled it, 待确认 once it
// may have gone out (the try the program ended in counted, with InterruptedMailText as its
// detail). True when the row changed.
bool FollowLedger(RecordList& unserved, int row, TradeMail mail, std::int64_t now);

// The seller's corrections of a row (修改后发货) before they are kept and delivered with;
// an empty part is not corrected. Empty when they may go, else why not, for the seller (GBK).
// A cell of the list holds no zero byte, no line break and no "----" (the file's separator),
// nor a dash at either end (it would join the separator beside it), so neither part may. A
// corrected QQ number becomes the buyer's address, so it must be one QQ issues: 5 to 11 digits, the
// first not 0. (The QQ number read from a memo keeps its own rule, IsQqNumber: it is the buyer's
// word, kept as written.)
Text CorrectionProblem(std::string_view identifier, std::string_view qqNumber);

// The automatic tries of a refused mail: 1, 5, 15 and 60 minutes after the tries before, then
// every 3 hours, as long as the next try falls within 24 hours of the first.
inline constexpr int kMostMailTries = 12;
// Counts a try of the row's mail made at `now`, and sets the next automatic one (none after
// the last, or when `again` is false).
void CountMailTry(RecordList& unserved, int row, std::int64_t now, bool again);
// The rows whose automatic try is due at `now`, in the order of the list.
std::vector<int> DueRetries(const RecordList& unserved, std::int64_t now);
// The first automatic try still to come after `now`, none when no row waits for one: the
// worker wakes for it, so that a row is tried at the time its NextTry shows.
std::optional<std::int64_t> NextRetryAfter(const RecordList& unserved, std::int64_t now);

// The time text of NextTry and Settled ("2026-12-20 15:04:05", local time).
Text UnservedTimeText(std::int64_t unixSeconds);
// The moment of such a text, in seconds since 1970-01-01 UTC; none for another text.
std::optional<std::int64_t> UnservedTimeSeconds(std::string_view text);
// Now, in seconds since 1970-01-01 UTC.
std::int64_t SystemSeconds();

}  // namespace qelt
