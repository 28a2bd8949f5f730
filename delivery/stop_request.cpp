#include "delivery/stop_request.h"

#include <cmath>

namespace qelt {

void StopRequest::Raise() {
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(mutex_);
        raised_.store(true, std::memory_order_release);
        wakeUp = wakeUp_;
    }
    raisedSignal_.notify_all();
    if (wakeUp) wakeUp();
}

void StopRequest::SetWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

bool StopRequest::WaitFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !raisedSignal_.wait_for(lock, duration, [this] { return Raised(); });
}

std::chrono::milliseconds PaceOf(int amount, int unit) {
    double factor = 0;
    switch (unit) {
        case 0:
            factor = 1;
            break;
        case 1:
            factor = 1000;
            break;
        case 2:
            factor = 60000;
            break;
        case 3:
            factor = 3600000;
            break;
        default:
            break;
    }
    const double milliseconds = std::trunc(static_cast<double>(amount) * factor);
    if (!(milliseconds > 0)) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>(milliseconds));
}

bool PacedWait(int amount, int unit, StopRequest& stop) {
    const std::chrono::milliseconds pace = PaceOf(amount, unit);
    if (stop.Raised()) return false;
    if (pace.count() <= 0) return true;
    return stop.WaitFor(pace);
}

}  // namespace qelt
