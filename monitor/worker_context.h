#pragma once
// What a payment worker is given: the front end's host, record page and mail, the shop's
// health, the seller's desk, and what it keeps of its own for its run. Every path that mails
// (a scan, a retry, a restock, the seller's request) goes through one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <set>

#include "delivery/deliver_record.h"
#include "delivery/stop_request.h"
#include "monitor/unserved_desk.h"

namespace qelt {

class ShopHealth;

// What a start does with the payments the record page lists that no run has decided: paid
// while monitoring was off (or listed by a scan a stop cut short).
enum class MissedPayments {
    // The window's rule: delivered with the history option, else each listed in 待处理 for
    // the seller (监控停止期间的付款), never mailed by itself.
    FollowHistoryOption,
    Deliver,  // the service's default: nobody watches it start
    List,     // listed in 待处理 as the window without the history option does
};

struct WorkerContext {
    MonitorHost& host;
    PageSource& page;
    MailSender& mail;
    Text buyerMailSuffix;
    StopRequest& stop;
    // Runs before the first fetch: a new worker waits here until the previous one has ended.
    std::function<void()> waitForPrevious;
    // The wait between two scans, as PacedWait's amount and unit: 10 seconds.
    int pollAmount = 10;
    int pollUnit = 1;
    // The longest random lengthening of each wait between scans, in milliseconds, drawn anew
    // for each wait (NextScanWait): reads that come like clockwork get a sign-in flagged
    // sooner. 0: none.
    int pollJitterMs = 0;
    // The seller's mail templates; none: today's texts.
    const MailTemplateHolder* templates = nullptr;
    // Told what each scan and mail saw (health/shop_health.h); none: nothing is reported.
    ShopHealth* health = nullptr;
    // The seller's requests about the payments not served yet; none: nobody asks (the
    // unserved list is kept all the same, and its retries run).
    UnservedDesk* desk = nullptr;
    // Now, in seconds since 1970-01-01 UTC, for the retries' times; empty: the system's clock.
    std::function<std::int64_t()> clock{};
    MissedPayments missed = MissedPayments::FollowHistoryOption;
    // The worker's own: the keys kept for buyers whose mail was refused.
    KeyReservations reservations{};
    // The worker's own: when the waits between scans look for due retries next (a walk of the
    // whole 待处理 list on the window's thread).
    std::int64_t nextRetryWalk = 0;
    // How many mails the worker may have under way at once: as many as `mail` takes at once
    // from several threads (its SMTP sessions, monitor/session_pool_mail.h). One: each mail on
    // the worker's thread, the scans waiting for it, as a sender for one thread needs.
    int mailsAtOnce = 1;
    // The worker's own: the sales under way (DeliveryContext::salesUnderWay), and its mail
    // lanes while it runs with more than one.
    int salesUnderWay = 0;
    MailLanes* lanes = nullptr;
    // With the lanes: the delivery context their mails use (it outlives them), and the trades
    // whose automatic retry is out on a lane, touched inside steps alone (a row under way is
    // not taken up again meanwhile).
    DeliveryContext* laneDelivery = nullptr;
    std::set<Text, std::less<>> retriesUnderWay{};
    // The worker's own: the draws of the waits' lengthening.
    std::minstd_rand pollJitterDraws{std::random_device{}()};
    // For a test: the wait between two scans when there is no desk, given its length; false:
    // the stop was raised. Empty: the stop request's own wait.
    std::function<bool(std::chrono::milliseconds)> waitBetweenScans{};
};

// What a delivery of the worker's needs of its context: every path that mails (a scan, a retry,
// a restock, the seller's request) reports to the same health and reads the same clock.
DeliveryContext DeliveryContextOf(WorkerContext& context);

}  // namespace qelt
