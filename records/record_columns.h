#pragma once
// The columns of the lists, by name. Column 0 is the row number: shown in the window,
// never stored (a load numbers the rows by their positions). The others are the record
// file's fields in this order.

namespace qelt {

// The row number, column 0 of every list.
inline constexpr int kRowNumberColumn = 0;

namespace MonitorColumn {
// Status: one of the payment words of records/list_words.h, or empty (no mail attempted).
enum : int { Number = kRowNumberColumn, TradeNumber, Time, Memo, Amount, Status };
}  // namespace MonitorColumn

namespace ProductColumn {
enum : int { Number = kRowNumberColumn, Identifier, Content, Price };
}

namespace SoldColumn {
// Status: a mark and the time (records/list_words.h).
enum : int {
    Number = kRowNumberColumn,
    Identifier,
    Content,
    TradeNumber,
    Recipient,
    Amount,
    Status
};
}  // namespace SoldColumn

namespace UnservedColumn {
// A payment that has not ended in a mail sent: Identifier and QqNumber as the memo gave them or
// the seller corrected them; Reason one of the texts of unserved/unserved_rows.h, Detail its
// particulars (price against amount, the server's answer); Tries the mails tried for it;
// NextTry when the next automatic try is due ("2026-12-20 15:04:05", local time; empty: none);
// Settled empty while the row is open, else how and when it was settled.
enum : int {
    Number = kRowNumberColumn,
    TradeNumber,
    Time,
    Memo,
    Amount,
    Identifier,
    QqNumber,
    Reason,
    Detail,
    Tries,
    NextTry,
    Settled
};
}  // namespace UnservedColumn

// The data columns of each list (the row number not counted).
inline constexpr int kMonitorListColumns = MonitorColumn::Status;
inline constexpr int kProductListColumns = ProductColumn::Price;
inline constexpr int kSoldListColumns = SoldColumn::Status;
inline constexpr int kUnservedListColumns = UnservedColumn::Settled;

}  // namespace qelt
