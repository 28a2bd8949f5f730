#include "session/step_loop.h"

#include <future>

namespace qelt {

void StepLoop::RunAndWait(const std::function<void()>& step) {
    if (std::this_thread::get_id() == owner_) {
        step();
        return;
    }
    std::promise<void> ran;
    Post([&] {
        step();
        ran.set_value();
    });
    ran.get_future().wait();
}

void StepLoop::Post(std::function<void()> step) {
    {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }
    wake_.notify_one();
}

void StepLoop::Run(const std::function<bool()>& done, std::chrono::milliseconds tick,
                   const std::function<void()>& idle) {
    auto nextIdle = std::chrono::steady_clock::now();
    while (!done()) {
        std::function<void()> step;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, nextIdle, [this] { return !steps_.empty(); });
            if (!steps_.empty()) {
                step = std::move(steps_.front());
                steps_.pop_front();
            }
        }
        if (step) {
            step();
        }
        if (std::chrono::steady_clock::now() >= nextIdle) {
            if (idle) idle();
            nextIdle = std::chrono::steady_clock::now() + tick;
        }
    }
    // What was handed over before the end still runs: the answer the worker posted just before
    // it ended, a report of a file that could not be saved.
    while (true) {
        std::function<void()> step;
        {
            std::lock_guard lock(mutex_);
            if (steps_.empty()) return;
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        step();
    }
}

}  // namespace qelt
