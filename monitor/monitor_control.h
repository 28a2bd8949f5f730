#pragma once
// The worker threads behind the monitoring switch. At most one worker is current; a worker that
// was asked to stop may still be finishing its step, and a new one begins fetching only after
// it has ended, so two workers never process records at the same time.

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "delivery/stop_request.h"

namespace qelt {

class MonitorControl {
  public:
    // The worker's body, given its stop request and what to call before its first fetch.
    using Body =
        std::function<void(StopRequest& stop, const std::function<void()>& waitForPrevious)>;

    // onEnded runs on a worker's own thread as it ends (the window uses it to wake up).
    explicit MonitorControl(std::function<void()> onEnded = {});
    // Raises every stop request and waits for the threads: only when nothing they wait for
    // needs the caller's thread any more.
    ~MonitorControl();
    MonitorControl(const MonitorControl&) = delete;
    MonitorControl& operator=(const MonitorControl&) = delete;

    // Starts a new current worker; false when the thread could not be created.
    bool Start(Body body);
    // Raises the current worker's stop request; it stops being the current one.
    void Stop();
    // Raises every worker's stop request (program exit).
    void StopAll();
    bool HasCurrent() const { return current_ != nullptr; }
    // True when no worker thread is still running.
    bool AllEnded();

  private:
    struct Worker {
        StopRequest stop;
        std::promise<void> ended;
        std::shared_future<void> endedFuture;
        std::thread thread;
    };
    void joinEnded();

    std::function<void()> onEnded_;
    std::vector<std::unique_ptr<Worker>> workers_;
    Worker* current_ = nullptr;
};

}  // namespace qelt
