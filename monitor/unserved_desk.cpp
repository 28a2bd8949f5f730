#include "monitor/unserved_desk.h"

#include <iterator>
#include <utility>

#include "delivery/stop_request.h"

namespace qelt {

void UnservedDesk::Ask(const UnservedRequest& request) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({false, request, {}, {}});
    }
    changed_.notify_all();
}

void UnservedDesk::Restocked(const Text& identifier, const Text& price) {
    Work work;
    work.restock = true;
    work.identifier = identifier;
    work.price = price;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void UnservedDesk::SetAnswer(std::function<void(const UnservedAnswer&)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

std::deque<UnservedDesk::Work> UnservedDesk::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(queue_, {});
}

bool UnservedDesk::HasWork() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void UnservedDesk::PutBack(std::deque<Work> works) {
    if (works.empty()) return;
    std::lock_guard lock(mutex_);
    works.insert(works.end(), std::make_move_iterator(queue_.begin()),
                 std::make_move_iterator(queue_.end()));
    queue_ = std::move(works);
}

bool UnservedDesk::FirstServe() {
    std::lock_guard lock(mutex_);
    return !std::exchange(served_, true);
}

void UnservedDesk::Answer(const UnservedAnswer& answer) const {
    std::function<void(const UnservedAnswer&)> call;
    {
        std::lock_guard lock(mutex_);
        call = answer_;
    }
    if (call) call(answer);
}

UnservedDesk::Woken UnservedDesk::WaitUntil(StopRequest& stop,
                                            std::chrono::steady_clock::time_point until) {
    // The stop request wakes this wait as it is raised; it takes the desk's lock to do so, so
    // a raise between the check and the wait is not missed.
    stop.SetWakeUp([this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
    Woken woken = Woken::TimeUp;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, until, [&] {
            if (stop.Raised()) {
                woken = Woken::Stopped;
            } else if (!queue_.empty()) {
                woken = Woken::Work;
            } else {
                return false;
            }
            return true;
        });
    }
    stop.SetWakeUp({});
    return woken;
}

}  // namespace qelt
