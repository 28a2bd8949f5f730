#include "alerts/daily_digest.h"

#include <cstdio>
#include <map>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "records/record_columns.h"
#include "sales/sale_amount.h"
#include "sales/sale_time.h"
#include "settings/settings.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

// The open rows a digest lists; the rest are counted. A mail of thousands of rows is read by
// nobody; the window and `qelt pending` list them all.
constexpr int kDigestRowsListed = 50;

Text dayText(const platform::LocalTime& when) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year, when.month, when.day);
    return text;
}

bool sameDay(const platform::LocalTime& a, const platform::LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

Text cell(const RecordList& list, int row, int column) {
    return Text(list.ReadCell(row, column));
}

const Text& crlf() {
    static const Text text = "\r\n";
    return text;
}

Text salesPart(const RecordList& sold, const platform::LocalTime& now) {
    struct Sum {
        int count = 0;
        std::int64_t cents = 0;
    };
    std::map<Text, Sum> byIdentifier;
    Sum total;
    int sending = 0;
    for (int row = 0; row < sold.RowCount(); ++row) {
        const SaleStatus status = ReadSaleStatus(sold.ReadCell(row, SoldColumn::Status));
        if (!status.date || status.date->year != now.year || status.date->month != now.month ||
            status.date->day != now.day) {
            continue;
        }
        if (status.state == SaleState::Sending) {
            ++sending;
            continue;
        }
        if (status.state != SaleState::Done) continue;
        Sum& sum = byIdentifier[cell(sold, row, SoldColumn::Identifier)];
        ++sum.count;
        ++total.count;
        if (const auto cents = AmountInCents(sold.ReadCell(row, SoldColumn::Amount))) {
            sum.cents += *cents;
            total.cents += *cents;
        }
    }
    Text part = GBK("【今日销售】") + toText(total.count) + GBK(" 笔，共 ") +
                CentsText(total.cents) + GBK(" 元") + crlf();
    for (const auto& [identifier, sum] : byIdentifier) {
        part += "  " + identifier + GBK("：") + toText(sum.count) + GBK(" 笔，") +
                CentsText(sum.cents) + GBK(" 元") + crlf();
    }
    if (sending > 0) part += GBK("  另有 ") + toText(sending) + GBK(" 笔正在发送，未计入") + crlf();
    return part;
}

Text unservedPart(const RecordList& unserved) {
    Text rows;
    int open = 0;
    for (int row = 0; row < unserved.RowCount(); ++row) {
        if (!IsOpenUnserved(unserved, row)) continue;
        if (++open > kDigestRowsListed) continue;
        rows += "  " + cell(unserved, row, UnservedColumn::Time) + "  " +
                cell(unserved, row, UnservedColumn::TradeNumber) + "  " +
                cell(unserved, row, UnservedColumn::Amount) + GBK("元  ") +
                cell(unserved, row, UnservedColumn::Identifier) + "  QQ " +
                cell(unserved, row, UnservedColumn::QqNumber) + "  " +
                cell(unserved, row, UnservedColumn::Reason) + crlf();
    }
    Text part = GBK("【待处理】") + toText(open) + GBK(" 笔未处理") + crlf() + rows;
    if (open > kDigestRowsListed) {
        part += GBK("  另有 ") + toText(open - kDigestRowsListed) +
                GBK(" 笔，请在程序的待处理页面查看") + crlf();
    }
    return part;
}

Text stockPart(const RecordList& products) {
    std::map<Text, int> left;
    for (int row = 0; row < products.RowCount(); ++row)
        ++left[cell(products, row, ProductColumn::Identifier)];
    Text part = GBK("【库存】");
    if (left.empty()) return part + GBK("没有卡密") + crlf();
    part += crlf();
    for (const auto& [identifier, count] : left)
        part += "  " + identifier + GBK("：剩余 ") + toText(count) + GBK(" 个") + crlf();
    return part;
}

Text statePart(const std::vector<HealthReport>& history, const platform::LocalTime& now) {
    Text rows;
    int changes = 0;
    for (const HealthReport& change : history) {
        const auto since = timeFromText(change.since);
        if (!since || !sameDay(*since, now)) continue;
        ++changes;
        rows += "  " + change.since + "  " +
                (change.note ? GBK("记录") : ShopStateText(change.state)) +
                (change.detail.empty() ? Text() : GBK("：") + change.detail) + crlf();
    }
    return GBK("【今日状态变化】") + (changes == 0 ? GBK("无") : Text()) + crlf() + rows;
}

}  // namespace

std::optional<std::pair<int, int>> DigestTimeOf(std::string_view text) {
    const Text trimmed = trimBothEnds(text);
    const std::size_t colon = trimmed.find(':');
    if (colon == Text::npos || colon == 0 || colon > 2 || trimmed.size() - colon - 1 < 1 ||
        trimmed.size() - colon - 1 > 2) {
        return std::nullopt;
    }
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view hour = std::string_view(trimmed).substr(0, colon);
    const std::string_view minute = std::string_view(trimmed).substr(colon + 1);
    if (!digits(hour) || !digits(minute)) return std::nullopt;
    const int h = toInt(hour);
    const int m = toInt(minute);
    if (h > 23 || m > 59) return std::nullopt;
    return std::pair{h, m};
}

DigestSettings DigestSettings::From(const Settings& settings) {
    DigestSettings digest;
    const auto time = DigestTimeOf(settings.Value("DigestTime"));
    digest.on = settings.IntValue("DailyDigest") != 0 && time.has_value();
    if (time) {
        digest.hour = time->first;
        digest.minute = time->second;
    }
    return digest;
}

Text DigestSubject(const platform::LocalTime& now) {
    return GBK("【QELT】每日汇总 ") + toText(now.year) + GBK("年") + toText(now.month) + GBK("月") +
           toText(now.day) + GBK("日");
}

Text DigestBody(const DigestLists& lists, const std::vector<HealthReport>& history,
                const platform::LocalTime& now) {
    return salesPart(lists.sold, now) + crlf() + unservedPart(lists.unserved) + crlf() +
           stockPart(lists.products) + crlf() + statePart(history, now) + crlf() +
           GBK("汇总时间：") + toText(now) + crlf();
}

DailyDigest::DailyDigest(Text dataFolder, DigestSettings settings)
    : path_(dataFolder.empty() ? Text() : dataFolder + "/" + Text(kDigestDayName)),
      settings_(settings) {
    if (path_.empty() || !settings_.on) return;
    const platform::FileContent content = platform::readFileContent(path_, 64);
    if (content.state == platform::FileContent::State::Read) {
        // The day and its line end, as keep() writes it.
        lastDay_ = bytesToText(content.bytes);
        while (!lastDay_.empty() && (lastDay_.back() == '\n' || lastDay_.back() == '\r'))
            lastDay_.pop_back();
    } else if (content.state == platform::FileContent::State::Unreadable) {
        // Which day it holds is unknown: a digest now might be the day's second.
        problem_ = GBK("无法读取文件：") + path_ + GBK("（") + content.reason +
                   GBK("）；每日汇总邮件暂停，修好或删除该文件后重新启动");
    }
}

bool DailyDigest::keep(const Text& day) {
    if (path_.empty()) return true;
    if (platform::replaceFile(path_, day + "\n", platform::FileAccess::OwnerOnly)) return true;
    problem_ = GBK("无法保存文件：") + path_ + GBK("；每日汇总邮件暂停，以免一天发出两封");
    return false;
}

bool DailyDigest::Tick(const platform::LocalTime& now, const DigestLists& lists,
                       const std::vector<HealthReport>& history, const Send& send) {
    if (!settings_.on || !problem_.empty()) return false;
    if (now.hour * 60 + now.minute < settings_.hour * 60 + settings_.minute) return false;
    const Text today = dayText(now);
    if (lastDay_ == today) return false;
    // Kept first: a program cut short while the mail goes out does not mail it again.
    if (!keep(today)) return false;
    lastDay_ = today;
    send(DigestSubject(now), DigestBody(lists, history, now));
    return true;
}

}  // namespace qelt
