#include "monitor/stop_request.h"

#include <cmath>

namespace qelt {

void StopRequest::Raise() {
    {
        std::lock_guard lock(mutex_);
        raised_.store(true, std::memory_order_release);
    }
    raisedSignal_.notify_all();
}

bool StopRequest::WaitFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !raisedSignal_.wait_for(lock, duration, [this] { return Raised(); });
}

bool PacedWait(int amount, int unit, StopRequest& stop) {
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
    if (stop.Raised()) return false;
    if (!(milliseconds > 0)) return true;
    return stop.WaitFor(std::chrono::milliseconds(static_cast<long long>(milliseconds)));
}

}  // namespace qelt
