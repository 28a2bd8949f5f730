#include "unserved/unserved_rows.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "records/list_words.h"
#include "records/record_columns.h"

namespace qelt {

namespace {

constexpr std::array kReasons = {UnservedReason::NoProduct,       UnservedReason::NoStock,
                                 UnservedReason::WrongAmount,     UnservedReason::UnreadableMemo,
                                 UnservedReason::MailFailed,      UnservedReason::MayHaveGoneOut,
                                 UnservedReason::PaidWhileStopped};

// Minutes from a try to the next: kRetryDelays[n - 1] after the n-th. 1 + 5 + 15 + 60 minutes,
// then seven times 3 hours: the last try at 22 hours 21 minutes, within the day.
constexpr std::array<int, kMostMailTries - 1> kRetryDelays = {1,   5,   15,  60,  180, 180,
                                                              180, 180, 180, 180, 180};

// The memo is the one column that may hold the separator of the file's fields; no other
// cell may, or the line would not read back into the same cells.
Text withoutFieldSeparator(std::string_view text) {
    Text cell(text);
    for (std::size_t at = cell.find("----"); at != Text::npos; at = cell.find("----", at))
        cell.replace(at, 4, "---");
    return cell;
}

void write(RecordList& list, int row, int column, std::string_view text) {
    list.WriteCell(row, column,
                   column == UnservedColumn::Memo ? Text(text) : withoutFieldSeparator(text));
}

}  // namespace

const Text& UnservedReasonText(UnservedReason reason) {
    switch (reason) {
        case UnservedReason::NoProduct:
            return GBK("无此商品");
        case UnservedReason::NoStock:
            return GBK("库存不足");
        case UnservedReason::WrongAmount:
            return GBK("金额不符");
        case UnservedReason::UnreadableMemo:
            return GBK("备注无法识别");
        case UnservedReason::MailFailed:
            // The payment's own status in the monitor list.
            return PaymentFailedWord();
        case UnservedReason::PaidWhileStopped:
            return GBK("监控停止期间的付款");
        case UnservedReason::MayHaveGoneOut:
            break;
    }
    return GBK("待确认");
}

std::optional<UnservedReason> UnservedReasonOf(std::string_view text) {
    for (UnservedReason reason : kReasons) {
        if (UnservedReasonText(reason) == text) return reason;
    }
    return std::nullopt;
}

const Text& InterruptedMailText() {
    return GBK("程序在发送中途结束");
}

const Text& RefusalNotKeptText() {
    return GBK("邮件未能发出（拒收的原因在程序中断时没有记下）");
}

bool IsOpenUnserved(const RecordList& unserved, int row) {
    return unserved.ReadCell(row, UnservedColumn::Settled).empty();
}

bool WaitsForStock(const RecordList& unserved, int row) {
    if (!IsOpenUnserved(unserved, row)) return false;
    const auto reason = UnservedReasonOf(unserved.ReadCell(row, UnservedColumn::Reason));
    return reason == UnservedReason::NoStock || reason == UnservedReason::NoProduct;
}

std::set<std::pair<Text, Text>> ProductsWaitedFor(const RecordList& unserved) {
    std::set<std::pair<Text, Text>> waited;
    for (int row = 0; row < unserved.RowCount(); ++row) {
        if (WaitsForStock(unserved, row)) {
            waited.emplace(unserved.ReadCell(row, UnservedColumn::Identifier),
                           unserved.ReadCell(row, UnservedColumn::Amount));
        }
    }
    return waited;
}

int FindOpenUnserved(const RecordList& unserved, std::string_view tradeNumber) {
    for (int row = unserved.FindRow(UnservedColumn::TradeNumber, tradeNumber); row >= 0;
         row = unserved.FindRow(UnservedColumn::TradeNumber, tradeNumber, row + 1)) {
        if (IsOpenUnserved(unserved, row)) return row;
    }
    return -1;
}

int FindAnyUnserved(const RecordList& unserved, std::string_view tradeNumber) {
    int last = -1;
    for (int row = unserved.FindRow(UnservedColumn::TradeNumber, tradeNumber); row >= 0;
         row = unserved.FindRow(UnservedColumn::TradeNumber, tradeNumber, row + 1)) {
        last = row;
    }
    return last;
}

UnservedPayment UnservedPaymentOf(const RecordList& unserved, int row) {
    return {Text(unserved.ReadCell(row, UnservedColumn::TradeNumber)),
            Text(unserved.ReadCell(row, UnservedColumn::Time)),
            Text(unserved.ReadCell(row, UnservedColumn::Memo)),
            Text(unserved.ReadCell(row, UnservedColumn::Amount)),
            Text(unserved.ReadCell(row, UnservedColumn::Identifier)),
            Text(unserved.ReadCell(row, UnservedColumn::QqNumber))};
}

int NoteUnserved(RecordList& unserved, const UnservedPayment& payment, UnservedReason reason,
                 std::string_view detail) {
    int row = FindOpenUnserved(unserved, payment.tradeNumber);
    if (row < 0) {
        row = unserved.AddRow();
        unserved.WriteCell(row, UnservedColumn::Number, toText(row + 1));
        write(unserved, row, UnservedColumn::TradeNumber, payment.tradeNumber);
        write(unserved, row, UnservedColumn::Time, payment.time);
        write(unserved, row, UnservedColumn::Memo, payment.memo);
        write(unserved, row, UnservedColumn::Amount, payment.amount);
    }
    write(unserved, row, UnservedColumn::Identifier, payment.identifier);
    write(unserved, row, UnservedColumn::QqNumber, payment.qqNumber);
    write(unserved, row, UnservedColumn::Reason, UnservedReasonText(reason));
    write(unserved, row, UnservedColumn::Detail, detail);
    // Only a refused mail is tried again by itself.
    if (reason != UnservedReason::MailFailed) unserved.WriteCell(row, UnservedColumn::NextTry, "");
    return row;
}

void SettleUnserved(RecordList& unserved, int row, std::string_view how, std::int64_t now) {
    write(unserved, row, UnservedColumn::Settled, Text(how) + " " + UnservedTimeText(now));
    unserved.WriteCell(row, UnservedColumn::NextTry, "");
}

bool FollowLedger(RecordList& unserved, int row, TradeMail mail, std::int64_t now) {
    if (row < 0 || !IsOpenUnserved(unserved, row)) return false;
    switch (mail) {
        case TradeMail::Sent:
            SettleUnserved(unserved, row, GBK("已发货"), now);
            return true;
        case TradeMail::Handled:
            SettleUnserved(unserved, row, GBK("标记已处理"), now);
            return true;
        case TradeMail::Unknown:
            if (unserved.ReadCell(row, UnservedColumn::Reason) ==
                UnservedReasonText(UnservedReason::MayHaveGoneOut)) {
                return false;
            }
            // The ledger took the trade before a mail the row never heard the end of: that try
            // is the row's last, and its detail and count say so, not those of the one before.
            NoteUnserved(unserved, UnservedPaymentOf(unserved, row), UnservedReason::MayHaveGoneOut,
                         InterruptedMailText());
            CountMailTry(unserved, row, now, false);
            return true;
        case TradeMail::None:
        case TradeMail::Refused:
            break;
    }
    return false;
}

void CountMailTry(RecordList& unserved, int row, std::int64_t now, bool again) {
    const int tries = toInt(unserved.ReadCell(row, UnservedColumn::Tries)) + 1;
    unserved.WriteCell(row, UnservedColumn::Tries, toText(tries));
    const bool more = again && tries < kMostMailTries;
    unserved.WriteCell(row, UnservedColumn::NextTry,
                       more ? UnservedTimeText(now + 60LL * kRetryDelays[tries - 1]) : Text());
}

std::vector<int> DueRetries(const RecordList& unserved, std::int64_t now) {
    // The texts sort as the times do.
    const Text nowText = UnservedTimeText(now);
    std::vector<int> due;
    for (int row = 0; row < unserved.RowCount(); ++row) {
        const std::string_view next = unserved.ReadCell(row, UnservedColumn::NextTry);
        if (!next.empty() && next <= nowText && IsOpenUnserved(unserved, row) &&
            unserved.ReadCell(row, UnservedColumn::Reason) ==
                UnservedReasonText(UnservedReason::MailFailed)) {
            due.push_back(row);
        }
    }
    return due;
}

namespace {

// A dash at either end would join the separator beside it: the line would read back with the
// dash in the next cell (the identifier stands left of the card key in the sold list, right of
// the amount here).
bool listCanHold(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos &&
           text.find("----") == std::string_view::npos && !text.starts_with('-') &&
           !text.ends_with('-');
}

bool isIssuedQqNumber(std::string_view qq) {
    if (qq.size() < 5 || qq.size() > 11 || qq.front() == '0') return false;
    for (const char c : qq) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

Text CorrectionProblem(std::string_view identifier, std::string_view qqNumber) {
    if (!listCanHold(identifier))
        return GBK("识别符不能含有换行、空字符或“----”，也不能以“-”开头或结尾");
    if (!qqNumber.empty() && !isIssuedQqNumber(qqNumber)) {
        return GBK("QQ号码应为5到11位数字，且第一位不是0");
    }
    return {};
}

std::optional<std::int64_t> NextRetryAfter(const RecordList& unserved, std::int64_t now) {
    const Text nowText = UnservedTimeText(now);
    std::string_view first;
    for (int row = 0; row < unserved.RowCount(); ++row) {
        const std::string_view next = unserved.ReadCell(row, UnservedColumn::NextTry);
        if (next > nowText && (first.empty() || next < first) && IsOpenUnserved(unserved, row) &&
            unserved.ReadCell(row, UnservedColumn::Reason) ==
                UnservedReasonText(UnservedReason::MailFailed)) {
            first = next;
        }
    }
    if (first.empty()) return std::nullopt;
    return UnservedTimeSeconds(first);
}

std::optional<std::int64_t> UnservedTimeSeconds(std::string_view text) {
    int parts[6] = {};
    // "YYYY-MM-DD HH:MM:SS": each number's width and the character after it.
    constexpr std::pair<int, char> kFields[6] = {{4, '-'}, {2, '-'}, {2, ' '},
                                                 {2, ':'}, {2, ':'}, {2, '\0'}};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        for (int digit = 0; digit < kFields[i].first; ++digit, ++at) {
            if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (text[at] - '0');
        }
        if (kFields[i].second == '\0') {
            if (at != text.size()) return std::nullopt;
        } else if (at >= text.size() || text[at++] != kFields[i].second) {
            return std::nullopt;
        }
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
    // Days from the civil date (proleptic Gregorian), then the local zone's offset at that
    // moment taken off; looked up again at the moment found, for a day the clocks changed.
    const int y = parts[0] - (parts[1] <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * ((parts[1] + 9) % 12) + 2) / 5 + parts[2] - 1;
    const std::int64_t days = era * 146097LL + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    const std::int64_t local = ((days * 24 + parts[3]) * 60 + parts[4]) * 60 + parts[5];
    std::int64_t utc = local - 60LL * platform::localTimeAt(local).offsetMinutes;
    utc = local - 60LL * platform::localTimeAt(utc).offsetMinutes;
    return utc;
}

Text UnservedTimeText(std::int64_t unixSeconds) {
    const platform::LocalTime t = platform::localTimeAt(unixSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::int64_t SystemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace qelt
