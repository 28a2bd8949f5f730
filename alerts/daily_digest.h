#pragma once
// The seller's daily digest: one mail a day, at the time the seller picked, with the day's
// sales, the 待处理 payments still open, the keys left of each product and the day's changes of
// the shop's state. Never a key: the lists' key columns are not read.
//
// Once a day, across restarts too: the day of the last digest is kept in the data folder
// (kDigestDayName, the owner's alone, replaced atomically) before the mail is handed over, so a
// digest is never mailed twice a day, even when the program is cut short while it goes out.
// A program that was not running at the time sends it at its first tick later that same day
// (a late digest of the day is still the day's); a day it never ran on that late has none, and
// the next day's digest does not make up for it.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "health/shop_health.h"
#include "platform/base/clock.h"
#include "records/record_list.h"

namespace qelt {

class Settings;

struct DigestSettings {
    bool on = false;
    int hour = 21;
    int minute = 0;
    // DailyDigest (1: on) and DigestTime ("HH:MM"); a time that is none keeps the digest off.
    static DigestSettings From(const Settings& settings);
};

// "21:00", "7:5" → hour and minute; nothing for another text.
std::optional<std::pair<int, int>> DigestTimeOf(std::string_view text);

inline constexpr std::string_view kDigestDayName = "digest.day";

struct DigestLists {
    const RecordList& sold;
    const RecordList& products;
    const RecordList& unserved;
};

// The mail's texts (GBK) for the day of now.
Text DigestSubject(const platform::LocalTime& now);
Text DigestBody(const DigestLists& lists, const std::vector<HealthReport>& history,
                const platform::LocalTime& now);

class DailyDigest {
  public:
    // Hands the mail over (the alert mail's queue: alerts/alert_mail.h).
    using Send = std::function<void(Text subject, Text body)>;

    // dataFolder: GBK; empty keeps the day in memory only (tests).
    DailyDigest(Text dataFolder, DigestSettings settings);

    // Called now and then (every few seconds) on the thread that owns the lists: when the
    // day's digest is due, keeps the day and hands the mail to send. True when it did.
    bool Tick(const platform::LocalTime& now, const DigestLists& lists,
              const std::vector<HealthReport>& history, const Send& send);
    // Why no digest goes out (the day's file cannot be read or written, GBK); empty when all
    // is well. Told once by whoever ticks.
    Text Problem() const { return problem_; }

  private:
    bool keep(const Text& day);

    Text path_;
    DigestSettings settings_;
    Text lastDay_;
    Text problem_;
};

}  // namespace qelt
