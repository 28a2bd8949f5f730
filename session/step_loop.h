#pragma once
// The service's thread for the lists: what the window's thread is to the window. The payment
// worker hands its steps over and waits for them; signals and the end of a worker post theirs
// and go on. Between steps the loop wakes now and then for its own periodic work (the inbox).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qelt {

class StepLoop {
  public:
    // The thread that calls Run is the loop's thread.
    StepLoop() : owner_(std::this_thread::get_id()) {}

    // Runs the step on the loop's thread and returns once it has run; on that thread, at once.
    void RunAndWait(const std::function<void()>& step);
    // Runs the step on the loop's thread later; from any thread.
    void Post(std::function<void()> step);
    // Runs the steps handed over until done() holds after one of them, calling idle() at
    // least once every tick meanwhile; then the steps still handed over.
    void Run(const std::function<bool()>& done, std::chrono::milliseconds tick,
             const std::function<void()>& idle);

  private:
    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> steps_;
};

}  // namespace qelt
