#pragma once
// The seller's requests about the payments not served yet (the 待处理 list), handed from the
// front end's thread to the one thread that mails: the running monitor worker, between two
// scans (a request wakes it at once), or, while monitoring is stopped, ServeUnserved run
// through the front end's MonitorControl. The front end never waits for an answer, and the
// worker never waits for the seller: a request is queued, served, and answered through the
// callback given to SetAnswer, on the thread that served it.
//
// One desk per data folder, owned beside its RecordStore. Safe to use from any thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "text/text.h"

namespace qelt {

class StopRequest;
struct WorkerContext;

enum class UnservedAction {
    RetryNow,  // 重新发货: try the delivery now, with the row's identifier and QQ number
    DeliverCorrected,  // 修改后发货: the seller's identifier and/or QQ number, then delivered
    MarkHandled,       // 标记已处理: settled by hand (refunded, served elsewhere)
    ConfirmDelivered,  // 确认已送达: a 待确认 row whose mail the buyer did get
    ResendSame,        // 重新发送: a 待确认 row's same key mailed again to the same buyer
    // 重新发送 from the sold list: a sale's same key to its same buyer again, for a mail lost
    // or filtered on the way (monitor/sold_resend.h); a 待确认 row's trade as ResendSame.
    ResendSold,
};

// identifier and qqNumber: DeliverCorrected's corrections (empty: the row's own).
struct UnservedRequest {
    UnservedAction action;
    Text tradeNumber;
    Text identifier;
    Text qqNumber;
};

// message: for the seller, GBK. For a restock, restock is true and delivered says how many
// waiting payments were served (action and tradeNumber say nothing then).
struct UnservedAnswer {
    UnservedAction action;
    Text tradeNumber;
    bool done;
    Text message;
    int delivered = 0;
    bool restock = false;
};

class UnservedDesk {
  public:
    UnservedDesk() = default;
    UnservedDesk(const UnservedDesk&) = delete;
    UnservedDesk& operator=(const UnservedDesk&) = delete;

    // The front end's side.
    void Ask(const UnservedRequest& request);
    // After the seller added stock rows with this identifier and price: the payments waiting
    // for them are delivered, in the order they were paid.
    void Restocked(const Text& identifier, const Text& price);
    void SetAnswer(std::function<void(const UnservedAnswer&)> answer);

    // The serving side.
    struct Work {
        bool restock = false;
        UnservedRequest request;  // when not a restock
        Text identifier;          // a restock's
        Text price;
    };
    // What was queued, in the order it came; the queue is empty afterwards.
    std::deque<Work> Take();
    bool HasWork() const;
    // Works taken and not served (the stop request came first): ahead of the queue again, in
    // their order, for the next worker or serving.
    void PutBack(std::deque<Work> works);
    // True the first time only: the first worker or serving of the data folder's start does
    // the start-up work (the lists brought in line with the ledger after a crash, the
    // payments whose stock is there served).
    bool FirstServe();
    void Answer(const UnservedAnswer& answer) const;
    // The worker's wait between two scans: until `until`, the stop request is raised, or work
    // is queued (returned, in that order of checking: Stopped first).
    enum class Woken { TimeUp, Stopped, Work };
    Woken WaitUntil(StopRequest& stop, std::chrono::steady_clock::time_point until);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work> queue_;
    std::function<void(const UnservedAnswer&)> answer_;
    bool served_ = false;
};

// Serves what is queued on the desk (context.desk) and returns; for a front end while
// monitoring is stopped, run through its MonitorControl so that it never runs beside a worker.
void ServeUnserved(WorkerContext& context);

}  // namespace qelt
