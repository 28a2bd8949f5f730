#include "delivery/mail_lanes.h"

#include <algorithm>

namespace qelt {

namespace {

// A stop is a flag the wait looks at this often: it has no signal of its own to spare (the
// desk's wait has it), and the wait lasts only while every lane is busy.
constexpr std::chrono::milliseconds kStopLook{100};

}  // namespace

MailLanes::MailLanes(int lanes) : lanes_(std::max(1, lanes)) {}

MailLanes::~MailLanes() {
    WaitForAll();
}

bool MailLanes::WaitForLane(const StopRequest& stop,
                            std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (busy_ < lanes_) return true;
        if (stop.Raised()) return false;
        auto wake = std::chrono::steady_clock::now() + kStopLook;
        if (until) {
            if (std::chrono::steady_clock::now() >= *until) return false;
            wake = std::min(wake, *until);
        }
        freed_.wait_until(lock, wake);
    }
}

void MailLanes::take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return busy_ < lanes_; });
    ++busy_;
}

void MailLanes::give() {
    {
        std::lock_guard lock(mutex_);
        --busy_;
    }
    freed_.notify_all();
}

void MailLanes::Run(std::function<void()> mail) {
    std::erase_if(running_, [](const std::future<void>& done) {
        return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    take();
    running_.push_back(std::async(std::launch::async, [this, mail = std::move(mail)] {
        mail();
        give();
    }));
}

void MailLanes::RunHere(const std::function<void()>& mail) {
    take();
    mail();
    give();
}

int MailLanes::Busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

void MailLanes::WaitForAll() {
    for (std::future<void>& mail : running_)
        mail.get();
    running_.clear();
}

}  // namespace qelt
