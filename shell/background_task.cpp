#include "shell/background_task.h"

#include <QEventLoop>
#include <system_error>

namespace qelt {

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() {
    Stop();
    {
        std::lock_guard guard(lock_);
        ending_ = true;
    }
    wake_.notify_all();
    // The queue runs out first: a write asked for still lands. What the work posts back
    // meanwhile is removed with this object.
    if (thread_.joinable()) thread_.join();
}

bool BackgroundTask::Start(Work work, QObject* owner) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    given_.push_back({owner ? owner : this, stop});
    {
        std::lock_guard guard(lock_);
        queue_.push_back({std::move(work), std::move(stop)});
    }
    wake_.notify_all();
    return true;
}

void BackgroundTask::Stop() {
    for (const Given& work : given_)
        *work.stop = true;
}

void BackgroundTask::Post(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void BackgroundTask::Wait() {
    // Each piece of work posts what it gives back as it ends, so this wait wakes for it.
    QEventLoop events;
    while (Running())
        events.processEvents(QEventLoop::WaitForMoreEvents);
}

void BackgroundTask::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return ending_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        Done done = next.work(*next.stop);
        // Queued to this object: dropped by Qt when the object is gone first. The work goes
        // along, so that what it holds is let go of on the window's thread, where it was made.
        QMetaObject::invokeMethod(
            this,
            [this, work = std::move(next.work), done = std::move(done)]() mutable {
                gaveBack(std::move(done));
            },
            Qt::QueuedConnection);
        next.stop.reset();
        guard.lock();
    }
}

void BackgroundTask::gaveBack(Done done) {
    const Given work = given_.front();
    // Before the Done: inside it the task no longer counts this work as running.
    given_.pop_front();
    if (work.owner && done) done();
    emit finished();
}

}  // namespace qelt
