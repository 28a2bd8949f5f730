#include "monitor/monitor_control.h"

#include <chrono>
#include <system_error>

namespace qelt {

MonitorControl::MonitorControl(std::function<void()> onEnded) : onEnded_(std::move(onEnded)) {}

MonitorControl::~MonitorControl() {
    StopAll();
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

bool MonitorControl::Start(Body body) {
    joinEnded();
    std::shared_future<void> previous;
    if (!workers_.empty()) previous = workers_.back()->endedFuture;

    auto worker = std::make_unique<Worker>();
    worker->endedFuture = worker->ended.get_future().share();
    Worker* raw = worker.get();
    try {
        raw->thread = std::thread([raw, previous, body = std::move(body), onEnded = onEnded_] {
            body(raw->stop, [&previous] {
                if (previous.valid()) previous.wait();
            });
            raw->ended.set_value();
            if (onEnded) onEnded();
        });
    } catch (const std::system_error&) {
        return false;
    }
    workers_.push_back(std::move(worker));
    current_ = raw;
    return true;
}

void MonitorControl::Stop() {
    if (current_) current_->stop.Raise();
    current_ = nullptr;
}

void MonitorControl::StopAll() {
    for (auto& worker : workers_)
        worker->stop.Raise();
    current_ = nullptr;
}

bool MonitorControl::AllEnded() {
    joinEnded();
    return workers_.empty();
}

void MonitorControl::joinEnded() {
    std::erase_if(workers_, [this](std::unique_ptr<Worker>& worker) {
        if (worker.get() == current_) return false;
        if (worker->endedFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return false;
        }
        worker->thread.join();
        return true;
    });
}

}  // namespace qelt
