// The window's one way off its thread: work in the order given, one piece at a time, its
// results back on the window's thread or dropped with their owner, and nothing queued lost
// when the task goes.
#include <QObject>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/background_task.h"

namespace qelt {
namespace {

TEST(BackgroundTask, ResultsComeBackInOrderAndOneWhoseOwnerIsGoneIsDropped) {
    BackgroundTask task;
    int finished = 0;
    QObject::connect(&task, &BackgroundTask::finished, [&] { ++finished; });
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::mutex lock;
    std::vector<int> ran;        // on the task's thread, in the order the work ran
    std::vector<int> givenBack;  // on the window's thread
    std::atomic<int> inside{0};  // pieces of work running at once
    std::atomic<bool> overlapped{false};
    auto owner = std::make_unique<QObject>();
    QObject* gone = owner.get();
    for (int i = 0; i < 4; ++i) {
        // The first waits until the owner of the second is gone: its result is then dropped.
        ASSERT_TRUE(task.Start(
            [&, i](const std::atomic<bool>&) -> BackgroundTask::Done {
                if (++inside > 1) overlapped = true;
                if (i == 0) opened.wait();
                {
                    std::lock_guard guard(lock);
                    ran.push_back(i);
                }
                --inside;
                return [&, i] { givenBack.push_back(i); };
            },
            i == 1 ? gone : nullptr));
    }
    EXPECT_TRUE(task.Running());
    owner.reset();
    gate.set_value();
    task.Wait();
    EXPECT_FALSE(task.Running());
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(givenBack, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(finished, 4);

    // Work given after the queue ran dry runs too, on the same terms.
    ASSERT_TRUE(task.Start([&](const std::atomic<bool>&) -> BackgroundTask::Done {
        return [&] { givenBack.push_back(4); };
    }));
    task.Wait();
    EXPECT_EQ(givenBack, (std::vector<int>{0, 2, 3, 4}));
}

TEST(BackgroundTask, DestroyingItStopsTheWorkRunsWhatIsQueuedAndDropsTheResults) {
    std::atomic<bool> sawStop{false};
    std::atomic<bool> queuedRan{false};
    bool givenBack = false;
    {
        BackgroundTask task;
        std::promise<void> started;
        ASSERT_TRUE(task.Start([&](const std::atomic<bool>& stop) -> BackgroundTask::Done {
            started.set_value();
            // Until the task is destroyed: the stop comes from its destructor alone.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!stop && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            sawStop = stop.load();
            return [&] { givenBack = true; };
        }));
        // Queued behind the first: a write asked for just before the end.
        ASSERT_TRUE(task.Start([&](const std::atomic<bool>&) -> BackgroundTask::Done {
            queuedRan = true;
            return [&] { givenBack = true; };
        }));
        started.get_future().wait();
    }
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(queuedRan);
    QCoreApplication::processEvents();
    EXPECT_FALSE(givenBack);
}

}  // namespace
}  // namespace qelt
