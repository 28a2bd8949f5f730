#include "monitor/monitor_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace qelt {
namespace {

TEST(MonitorControl, ANewWorkerBeginsOnlyAfterThePreviousOneHasEnded) {
    std::mutex mutex;
    std::vector<std::string> events;
    auto log = [&](std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    };
    std::atomic<bool> releaseFirst{false};
    MonitorControl control;
    control.Start([&](StopRequest& stop, const std::function<void()>& waitForPrevious) {
        waitForPrevious();
        log("first begins");
        while (!stop.Raised() || !releaseFirst)
            std::this_thread::yield();
        log("first ends");
    });
    while ([&] {
        std::lock_guard lock(mutex);
        return events.empty();
    }()) {
        std::this_thread::yield();
    }
    control.Stop();
    EXPECT_FALSE(control.HasCurrent());
    control.Start([&](StopRequest& stop, const std::function<void()>& waitForPrevious) {
        waitForPrevious();
        log("second begins");
        stop.WaitFor(std::chrono::hours(1));
    });
    EXPECT_TRUE(control.HasCurrent());
    releaseFirst = true;
    control.StopAll();
    while (!control.AllEnded())
        std::this_thread::yield();
    EXPECT_EQ(events, (std::vector<std::string>{"first begins", "first ends", "second begins"}));
}

}  // namespace
}  // namespace qelt
