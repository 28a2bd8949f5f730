#pragma once
// The seller's lookup: a buyer says "I paid and got nothing", and the seller types what the
// buyer gave (the QQ number, the trade number, the key, the identifier). Every payment one of
// the lists holds with it is found, each with what became of it: the monitor list's row (the
// payment and its status), the sold list's (mailed when, to whom, which key, a resend), and
// 待处理's (the reason, or how it was settled); and what the seller can do next.
//
// What matches is a whole value, never a part of one: the trade number of any list, the sold
// row's key or identifier, 待处理's identifier or QQ number, the recipient's address or the QQ
// number before its "@", and in a memo the text standing alone (not inside a longer run of
// letters and digits: "12345" is not found in "123456"). So a QQ number finds that buyer's
// payments, not every trade number that holds its digits.
//
// On the lists' thread. Each list is read from its newest row back, and no more than
// kMostLookupHits payments are gathered, so a word that matches a million rows (an identifier
// every sale has) costs as much as one that matches fifty.

#include <optional>
#include <string_view>
#include <vector>

#include "records/list_words.h"
#include "records/record_list.h"
#include "text/text.h"

namespace qelt {

struct LookupLists {
    const RecordList& monitor;
    const RecordList& sold;
    const RecordList& unserved;
};

// The payment's row in the monitor list.
struct FoundPayment {
    int row = -1;
    Text time;
    Text memo;
    Text amount;
    Text status;
};

// The trade's last row in the sold list: the key mailed, to whom, and when.
struct FoundSale {
    int row = -1;
    Text identifier;
    Text key;
    Text recipient;
    Text amount;
    Text status;
    SoldState state = SoldState::Unknown;
};

// The trade's row in 待处理: the open one, else the last one settled.
struct FoundUnserved {
    int row = -1;
    Text time;
    Text memo;
    Text amount;
    Text identifier;
    Text qqNumber;
    Text reason;
    Text detail;
    Text settled;
    bool open = false;
    bool awaitsConfirmation = false;  // 待确认: the mail may have reached the buyer
};

struct LookupHit {
    Text tradeNumber;
    std::optional<FoundPayment> payment;
    std::optional<FoundSale> sale;
    std::optional<FoundUnserved> unserved;
    // The same key may go to the same buyer again: the sale's mail went out ("成功"), or may
    // have and its 待确认 row is open. The worker checks it again before it mails.
    bool canResend = false;
    // The 待处理 row is open: its own actions apply.
    bool openUnserved = false;
};

inline constexpr std::size_t kMostLookupHits = 50;

struct LookupResult {
    // Newest first (by the trade number, which begins with the payment's date and time).
    std::vector<LookupHit> hits;
    // More payments matched than the hits hold.
    bool more = false;
};

// The text as the seller typed it, without the blanks and line breaks pasted around it.
std::string_view LookupText(std::string_view typed);

// Nothing for an empty text.
LookupResult Lookup(const LookupLists& lists, std::string_view typed);

// A hit for the seller (GBK): the payment (its trade, time and amount; its memo and status), its
// sale, its 待处理 row, a line each.
std::vector<Text> DescribeHit(const LookupHit& hit);

}  // namespace qelt
