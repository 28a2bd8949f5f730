#pragma once
// The columns of the three lists, by name. Column 0 is the row number: shown in the window,
// never stored (a load numbers the rows by their positions). The others are the record
// file's fields in this order.

namespace qelt {

// The row number, column 0 of every list.
inline constexpr int kRowNumberColumn = 0;

namespace MonitorColumn {
enum : int { Number = kRowNumberColumn, TradeNumber, Time, Memo, Amount, Status };
}

namespace ProductColumn {
enum : int { Number = kRowNumberColumn, Identifier, Content, Price };
}

namespace SoldColumn {
// Status: "成功 " or "发送中 " and the time.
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

// The data columns of each list (the row number not counted).
inline constexpr int kMonitorListColumns = MonitorColumn::Status;
inline constexpr int kProductListColumns = ProductColumn::Price;
inline constexpr int kSoldListColumns = SoldColumn::Status;

}  // namespace qelt
