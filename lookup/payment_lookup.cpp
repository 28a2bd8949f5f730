#include "lookup/payment_lookup.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>

#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

bool isWordByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text standing alone in the memo: no letter or digit right before or after it.
bool standsAloneIn(std::string_view memo, std::string_view text) {
    for (std::size_t at = memo.find(text); at != std::string_view::npos;
         at = memo.find(text, at + 1)) {
        const std::size_t end = at + text.size();
        if ((at == 0 || !isWordByte(memo[at - 1])) &&
            (end == memo.size() || !isWordByte(memo[end]))) {
            return true;
        }
    }
    return false;
}

// The address itself, or the QQ number before its "@".
bool isRecipient(std::string_view recipient, std::string_view text) {
    return recipient == text || (recipient.size() > text.size() && recipient[text.size()] == '@' &&
                                 recipient.starts_with(text));
}

bool monitorMatches(const RecordList& list, int row, std::string_view text) {
    return list.ReadCell(row, MonitorColumn::TradeNumber) == text ||
           standsAloneIn(list.ReadCell(row, MonitorColumn::Memo), text);
}

bool soldMatches(const RecordList& list, int row, std::string_view text) {
    return list.ReadCell(row, SoldColumn::TradeNumber) == text ||
           list.ReadCell(row, SoldColumn::Content) == text ||
           list.ReadCell(row, SoldColumn::Identifier) == text ||
           isRecipient(list.ReadCell(row, SoldColumn::Recipient), text);
}

bool unservedMatches(const RecordList& list, int row, std::string_view text) {
    return list.ReadCell(row, UnservedColumn::TradeNumber) == text ||
           list.ReadCell(row, UnservedColumn::QqNumber) == text ||
           list.ReadCell(row, UnservedColumn::Identifier) == text ||
           standsAloneIn(list.ReadCell(row, UnservedColumn::Memo), text);
}

// The trades of the newest rows that match, at most kMostLookupHits of them; more is set when
// the list holds another.
template <typename Matches>
void gather(const RecordList& list, int tradeColumn, std::string_view text, Matches matches,
            std::vector<Text>& trades, bool& more) {
    std::vector<std::string_view> own;
    for (int row = list.RowCount() - 1; row >= 0; --row) {
        if (!matches(list, row, text)) continue;
        const std::string_view trade = list.ReadCell(row, tradeColumn);
        if (std::find(own.begin(), own.end(), trade) != own.end()) continue;
        if (own.size() == kMostLookupHits) {
            more = true;
            return;
        }
        own.push_back(trade);
        if (std::find(trades.begin(), trades.end(), trade) == trades.end())
            trades.emplace_back(trade);
    }
}

// A quick first test of whether a row's trade is one of the hits': most rows of a long list
// are not, and are passed over at the cost of one bit.
class TradeFilter {
  public:
    explicit TradeFilter(const std::vector<Text>& trades) {
        for (const Text& trade : trades)
            bits_.set(bitOf(trade));
    }
    bool MayHold(std::string_view trade) const { return bits_.test(bitOf(trade)); }

  private:
    static constexpr std::size_t kBits = 4096;
    // From the size and the last eight bytes, where trade numbers differ.
    static std::size_t bitOf(std::string_view trade) {
        std::uint64_t tail = 0;
        const std::size_t take = std::min<std::size_t>(trade.size(), sizeof tail);
        std::memcpy(&tail, trade.data() + trade.size() - take, take);
        tail ^= trade.size();
        return static_cast<std::size_t>((tail * 0x9E3779B97F4A7C15ull) >> 52) % kBits;
    }
    std::bitset<kBits> bits_;
};

// The hit of the trade, or null.
LookupHit* hitOf(std::vector<LookupHit>& hits, const TradeFilter& filter, std::string_view trade) {
    if (!filter.MayHold(trade)) return nullptr;
    for (LookupHit& hit : hits) {
        if (hit.tradeNumber == trade) return &hit;
    }
    return nullptr;
}

// Newest first: a trade number begins with the payment's date and time, and a longer one is
// the larger number.
bool newerTrade(const Text& a, const Text& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

void takeRows(const LookupLists& lists, std::vector<LookupHit>& hits) {
    std::vector<Text> trades;
    for (const LookupHit& hit : hits)
        trades.push_back(hit.tradeNumber);
    const TradeFilter filter(trades);
    const RecordList& monitor = lists.monitor;
    for (int row = monitor.RowCount() - 1; row >= 0; --row) {
        LookupHit* hit = hitOf(hits, filter, monitor.ReadCell(row, MonitorColumn::TradeNumber));
        if (!hit || hit->payment) continue;
        hit->payment = FoundPayment{row, Text(monitor.ReadCell(row, MonitorColumn::Time)),
                                    Text(monitor.ReadCell(row, MonitorColumn::Memo)),
                                    Text(monitor.ReadCell(row, MonitorColumn::Amount)),
                                    Text(monitor.ReadCell(row, MonitorColumn::Status))};
    }
    const RecordList& sold = lists.sold;
    for (int row = sold.RowCount() - 1; row >= 0; --row) {
        LookupHit* hit = hitOf(hits, filter, sold.ReadCell(row, SoldColumn::TradeNumber));
        if (!hit || hit->sale) continue;
        const std::string_view status = sold.ReadCell(row, SoldColumn::Status);
        hit->sale = FoundSale{row,
                              Text(sold.ReadCell(row, SoldColumn::Identifier)),
                              Text(sold.ReadCell(row, SoldColumn::Content)),
                              Text(sold.ReadCell(row, SoldColumn::Recipient)),
                              Text(sold.ReadCell(row, SoldColumn::Amount)),
                              Text(status),
                              ReadSoldStatus(status).state};
    }
    const RecordList& unserved = lists.unserved;
    for (int row = unserved.RowCount() - 1; row >= 0; --row) {
        LookupHit* hit = hitOf(hits, filter, unserved.ReadCell(row, UnservedColumn::TradeNumber));
        if (!hit || (hit->unserved && hit->unserved->open)) continue;
        const bool open = IsOpenUnserved(unserved, row);
        // The last row, unless an earlier one is still open (a payment has one open row).
        if (hit->unserved && !open) continue;
        const UnservedPayment payment = UnservedPaymentOf(unserved, row);
        const std::string_view reason = unserved.ReadCell(row, UnservedColumn::Reason);
        hit->unserved = FoundUnserved{row,
                                      payment.time,
                                      payment.memo,
                                      payment.amount,
                                      payment.identifier,
                                      payment.qqNumber,
                                      Text(reason),
                                      Text(unserved.ReadCell(row, UnservedColumn::Detail)),
                                      Text(unserved.ReadCell(row, UnservedColumn::Settled)),
                                      open,
                                      UnservedReasonOf(reason) == UnservedReason::MayHaveGoneOut};
    }
}

}  // namespace

std::string_view LookupText(std::string_view typed) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = typed.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return typed.substr(first, typed.find_last_not_of(blanks) - first + 1);
}

LookupResult Lookup(const LookupLists& lists, std::string_view typed) {
    LookupResult result;
    const std::string_view text = LookupText(typed);
    if (text.empty()) return result;
    std::vector<Text> trades;
    gather(lists.monitor, MonitorColumn::TradeNumber, text, monitorMatches, trades, result.more);
    gather(lists.sold, SoldColumn::TradeNumber, text, soldMatches, trades, result.more);
    gather(lists.unserved, UnservedColumn::TradeNumber, text, unservedMatches, trades, result.more);
    std::sort(trades.begin(), trades.end(), newerTrade);
    if (trades.size() > kMostLookupHits) {
        trades.resize(kMostLookupHits);
        result.more = true;
    }
    for (Text& trade : trades)
        result.hits.push_back(LookupHit{std::move(trade), {}, {}, {}});
    takeRows(lists, result.hits);
    for (LookupHit& hit : result.hits) {
        hit.openUnserved = hit.unserved && hit.unserved->open;
        if (!hit.sale) continue;
        hit.canResend = hit.sale->state == SoldState::Sent ||
                        (hit.sale->state == SoldState::BeingSent && hit.openUnserved &&
                         hit.unserved->awaitsConfirmation);
    }
    return result;
}

std::vector<Text> DescribeHit(const LookupHit& hit) {
    std::vector<Text> lines;
    Text paid = GBK("交易号 ") + hit.tradeNumber;
    const Text* time = hit.payment    ? &hit.payment->time
                       : hit.unserved ? &hit.unserved->time
                                      : nullptr;
    const Text* amount = hit.payment    ? &hit.payment->amount
                         : hit.unserved ? &hit.unserved->amount
                                        : nullptr;
    const Text* memo = hit.payment    ? &hit.payment->memo
                       : hit.unserved ? &hit.unserved->memo
                                      : nullptr;
    if (time && !time->empty()) paid += GBK("  付款 ") + *time;
    if (amount && !amount->empty()) paid += GBK("  金额 ") + *amount;
    lines.push_back(std::move(paid));
    Text wrote;
    if (memo && !memo->empty()) wrote = GBK("备注 ") + *memo;
    if (hit.payment && !hit.payment->status.empty())
        wrote += (wrote.empty() ? Text() : Text("  ")) + GBK("状态 ") + hit.payment->status;
    if (!wrote.empty()) lines.push_back(std::move(wrote));

    if (hit.sale) {
        const FoundSale& sale = *hit.sale;
        const SoldStatus status = ReadSoldStatus(sale.status);
        Text line;
        switch (sale.state) {
            case SoldState::Sent:
                line = GBK("已发货：") + Text(status.time);
                break;
            case SoldState::BeingSent:
                line = GBK("发送中（邮件可能已发出）：") + Text(status.time);
                break;
            case SoldState::Unknown:
                line = GBK("已售出记录：") + sale.status;
                break;
        }
        line += GBK(" 发往 ") + sale.recipient + GBK("，卡密 ") + sale.key + GBK("（") +
                sale.identifier + GBK("）");
        if (!status.resend.empty()) line += GBK("；") + Text(status.resend);
        lines.push_back(std::move(line));
    }
    if (hit.unserved) {
        const FoundUnserved& row = *hit.unserved;
        Text line = GBK("待处理：") + row.reason;
        if (!row.detail.empty()) line += GBK("（") + row.detail + GBK("）");
        line += row.open ? GBK("，未处理") : GBK("，已处理：") + row.settled;
        lines.push_back(std::move(line));
    }
    if (!hit.sale && !hit.unserved) lines.push_back(GBK("已售出记录和待处理中都没有这笔交易"));
    return lines;
}

}  // namespace qelt
