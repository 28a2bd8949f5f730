#pragma once
// The mails of a worker's deliveries under way, each on a lane of its own: a mail server that
// keeps one mail waiting (up to two minutes for its answer to the end of data) holds that
// lane alone, while the worker reads the page on time and the next buyers' mails go out on
// the others. There are as many lanes as the worker's mail takes mails at once (its SMTP
// sessions): one keeps the mails one after another, as a sender for one thread needs.
//
// The lanes only carry the mails: every step on the window's thread is still asked for by one
// thread at a time, in the order paid, so the keys leave the stock and the rows come in the
// order the page lists the payments.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "delivery/stop_request.h"

namespace qelt {

class MailLanes {
  public:
    explicit MailLanes(int lanes);
    // Waits for every mail under way: they end with the steps that record their outcome.
    ~MailLanes();
    MailLanes(const MailLanes&) = delete;
    MailLanes& operator=(const MailLanes&) = delete;

    int Lanes() const { return lanes_; }
    // Until a lane is free (true), or until the time has come or the stop is raised (false).
    bool WaitForLane(const StopRequest& stop,
                     std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
    // On a free lane (WaitForLane said there is one), on a thread of its own.
    void Run(std::function<void()> mail);
    // On the caller's thread, once a lane is free: for a caller that needs the outcome at once
    // (a retry, the seller's request). Waits whatever a stop says: a lane frees within one
    // mail's wait.
    void RunHere(const std::function<void()>& mail);
    // The number of mails under way.
    int Busy() const;
    void WaitForAll();

  private:
    void take();
    void give();

    const int lanes_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int busy_ = 0;
    std::vector<std::future<void>> running_;  // the caller's alone
};

}  // namespace qelt
