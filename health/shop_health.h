#pragma once
// Whether the shop is open: the state the payment worker sees (the record page read, the
// sign-in gone, the network down, the page changed, the mail failing), each change kept with
// its time in a small history in the data folder, and the events the seller is told of (a
// state change, stock running low, a sale).
//
// One ShopHealth per data folder, owned by the front end. Every member is safe to call from
// any thread; the listeners are called on the thread that reported, after the lock is let go,
// so a listener may call Now() or History() (the window posts to its own thread), and in the
// order of the changes: a report from another thread waits until they have been told. The
// history is written by a thread of its own: no input waits for the disk.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qelt {

enum class ShopState {
    Idle,          // 未监控: monitoring is not running, or has read no record page yet
                   // (detail "正在读取交易记录")
    Normal,        // 正常: the last scan read the record page
    SignedOut,     // 未登录: the record page answered with the sign-in page (or no record page)
    NetworkError,  // 网络错误: the last kNetworkFailuresForError fetches failed
    PageChanged,   // 页面异常: the page holds records but the pattern reads none
    MailFailing,   // 邮箱异常: the last mail login or send failed
    // 记录异常: the ledger of mailed trades cannot be read, so no delivery may start (it could
    // not tell a payment served already). Last: the history keeps states by number, and an
    // older version passes over a number it does not know.
    LedgerUnreadable,
};

// "未监控", "正常", "未登录", "网络错误", "页面异常", "邮箱异常", "记录异常" (GBK).
Text ShopStateText(ShopState state);
// Every state but Idle and Normal: the seller must act.
bool IsBadState(ShopState state);

// This many failed fetches in a row make a network error; fewer are a passing hiccup.
inline constexpr int kNetworkFailuresForError = 3;
// The history keeps this many changes, the oldest dropped first.
inline constexpr int kHealthHistoryLimit = 1000;
// The history's file name in the data folder.
inline constexpr std::string_view kHealthHistoryName = "health.db";

struct HealthReport {
    ShopState state = ShopState::Idle;
    // GBK: why (the fetch's error, the server's reason, what the page lacked); may be empty.
    Text detail;
    // When the state began, as the lists write times.
    Text since;
    // When a scan last read the record page; empty when none has yet in this run.
    Text lastScan;
    // GBK: the payments the record page never showed since monitoring started ("共 N 条" grew
    // by more than the rows listed), with since when; empty when none.
    Text unread{};
    // When the last scan ended, whatever it found, and what that was (GBK: "读到交易记录",
    // "未登录：…", "读取失败：…", "页面异常：…"); empty when none has yet in this run.
    Text scannedAt{};
    Text scanFound{};
    // While a mail has waited a while for the mail server's answer: what it waits for (GBK,
    // "邮件服务器 smtp.qq.com 的答复") and until when at the latest, as the lists write times;
    // both empty otherwise. The scans go on meanwhile; a close waits for it.
    Text waitingFor{};
    Text waitUntil{};
    // In the history only: no change of state but a word on the way (a phone push that did
    // not go through), detail its text, state the one the shop was in, since its time.
    bool note = false;
    // Where a second mail account is set: the account the mails go through (GBK, "主邮箱
    // a@qq.com" or "备用邮箱 b@163.com（主邮箱未能发出：…）"), and whether it is the second.
    // Empty without a second account. No change of state: the second sending is the shop
    // working.
    Text mailAccount{};
    bool backupMailInUse = false;

    bool operator==(const HealthReport&) const = default;
};

// Stock of one identifier fell to the threshold (or below) with this delivery.
struct StockLowEvent {
    Text identifier;
    int left = 0;
    int threshold = 0;
    Text time;
};

// A delivery mailed to a buyer, for the seller's sale notice. Never the card key.
struct SaleEvent {
    Text identifier;
    Text tradeNumber;
    Text qqNumber;
    Text amount;
    Text time;
};

// The products whose low-stock threshold is their own, not the shop's: identifier → keys.
using ProductThresholds = std::map<Text, int, std::less<>>;

// Whether a delivery that left `left` keys of a product just made its stock low: the key taken
// was the one above the threshold. Once per crossing: a stock already low stays quiet until it
// has been filled above the threshold again.
inline bool StockTurnedLow(int left, int threshold) {
    return left == threshold;
}

// Payments the record page counted between two reads and never listed: more than one page of
// them came between the reads (a burst, or the program was not running). They cannot be read,
// only told.
struct UnreadEvent {
    int count = 0;
    Text since;  // the earlier of the two reads
    Text time;
};

// The sentence for the seller: how many payments were not read, and since when (GBK).
Text UnreadPaymentsText(int count, const Text& since);

class ShopHealth {
  public:
    // The history lives in dataFolder (GBK, no trailing separator) as kHealthHistoryName,
    // readable by the owner alone; an empty folder keeps it in memory only. A file that
    // cannot be read or written is told by HistoryProblem() and left alone: the state is
    // still computed, only not kept.
    explicit ShopHealth(Text dataFolder = {});
    ~ShopHealth();
    ShopHealth(const ShopHealth&) = delete;
    ShopHealth& operator=(const ShopHealth&) = delete;

    HealthReport Now() const;
    // The state changes and the notes among them, oldest first, newest last (the change
    // Now() shows included).
    std::vector<HealthReport> History() const;
    // Empty while the history is kept; else what went wrong with its file (GBK).
    Text HistoryProblem() const;
    // Waits until the history's file holds every change reported so far (tests, shutdown).
    void Flush();

    // Called at each change of state, on the reporting thread.
    void OnChange(std::function<void(const HealthReport&)> listener);
    // Called after every input that changed the report, a state change or not (the time of
    // the last scan, a new detail): for a status line that shows them.
    void OnReport(std::function<void(const HealthReport&)> listener);
    void OnStockLow(std::function<void(const StockLowEvent&)> listener);
    void OnSale(std::function<void(const SaleEvent&)> listener);
    void OnUnread(std::function<void(const UnreadEvent&)> listener);

    // Stock at or below this many keys of an identifier is low (StockLowThreshold): the
    // shop's threshold, for every product without one of its own.
    void SetStockLowThreshold(int threshold);
    int StockLowThreshold() const;
    // A product's own threshold in place of the shop's; none gives it the shop's again.
    void SetProductStockLowThreshold(const Text& identifier, std::optional<int> threshold);
    void SetProductStockLowThresholds(ProductThresholds thresholds);
    ProductThresholds ProductStockLowThresholds() const;
    // The threshold that holds for the product: its own, or the shop's.
    int StockLowThresholdOf(std::string_view identifier) const;

    // The worker's inputs.
    // sellerMailbox: the sending account, the alert mails' default recipient.
    void MonitoringStarted(const Text& sellerMailbox = {});
    void MonitoringStopped();
    void ScanRead();
    // detail: what the answer was (the sign-in page, a redirect, a page without the list).
    void ScanSignedOut(const Text& detail);
    // error: the fetch's error text; the state turns NetworkError only at the
    // kNetworkFailuresForError-th failure in a row.
    void ScanFailed(const Text& error);
    void ScanPageChanged(const Text& detail);
    // A mail login or send failed (reason: the server's words) / one went through.
    void MailFailed(const Text& reason);
    void MailWorked();
    // A mail has waited a while for the mail server's answer (what, until: as in HealthReport)
    // / the wait is over, answered or not.
    void MailWaiting(const Text& what, const Text& until);
    void MailWaitOver();
    // The mail account the mails go through, as HealthReport::mailAccount says it.
    void MailAccountNow(const Text& text, bool backup);
    // The ledger of mailed trades cannot be read (reason: which file, what follows) / it can:
    // told by the worker at its start and at each scan.
    void LedgerUnreadable(const Text& reason);
    void LedgerRead();
    // After a delivery took a key of identifier out of stock: left keys remain.
    void StockLeft(const Text& identifier, int left);
    void Sold(const SaleEvent& sale);
    // A read found count payments that no read listed, since the read before it.
    void PaymentsUnread(int count, const Text& since);

    // A word for the history that changes no state (GBK): kept among the changes with the
    // state and time of now. No listener hears of it: it is no change.
    void Note(const Text& text);

    // The sending account given at the last start of monitoring.
    Text SellerMailbox() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qelt
