#pragma once
// The worker's stop flag, and the wait it spends between two scans.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qelt {

class StopRequest {
  public:
    void Raise();
    bool Raised() const { return raised_.load(std::memory_order_acquire); }
    // For code that can only poll (a transfer's progress callback).
    const std::atomic<bool>& Flag() const { return raised_; }
    // Blocks until the time has passed (true) or the request is raised (false), without using
    // the processor in between.
    bool WaitFor(std::chrono::milliseconds duration);
    // Called by Raise, after the flag is set, for a wait on another signal (empty: none).
    void SetWakeUp(std::function<void()> wakeUp);

  private:
    std::atomic<bool> raised_{false};
    std::mutex mutex_;
    std::condition_variable raisedSignal_;
    std::function<void()> wakeUp_;
};

// The wait PacedWait spends for the amount and unit.
std::chrono::milliseconds PaceOf(int amount, int unit);

// amount in unit 0 = milliseconds, 1 = seconds, 2 = minutes, 3 = hours; true when the time has
// passed, false when the stop request was raised during the wait.
bool PacedWait(int amount, int unit, StopRequest& stop);

}  // namespace qelt
