// A console's control events in place of signals: Ctrl-C, the console's close, log-off and
// shut-down stop the service; Ctrl-Break, the console's other key, makes it reread its
// settings (SIGHUP's part). The system calls the handler on a thread of its own; the events
// are handed to the watch thread, which makes the calls as on Linux.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/base/service_signals.h"
#include "platform/base/windows_paths.h"

namespace qelt::platform {

namespace {

// The events taken and not yet handed on.
struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ServiceSignal> pending;
    bool ending = false;
};

std::mutex currentMutex;
std::condition_variable currentEnded;
Queue* current = nullptr;

BOOL WINAPI onControl(DWORD event) {
    std::unique_lock guard(currentMutex);
    if (!current) return FALSE;
    Queue& watch = *current;
    const bool closing =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    {
        std::lock_guard lock(watch.mutex);
        watch.pending.push_back(event == CTRL_BREAK_EVENT ? ServiceSignal::Reread
                                                          : ServiceSignal::Stop);
    }
    watch.changed.notify_all();
    if (closing) {
        // The process ends as soon as this returns: give the service the time the system
        // allows (five seconds on a close) to stop after the delivery under way.
        currentEnded.wait_for(guard, std::chrono::milliseconds(4500), [] { return !current; });
    }
    return TRUE;
}

}  // namespace

struct ServiceSignals::Watch {
    Queue queue;
    std::thread thread;
};

ServiceSignals::ServiceSignals(std::function<void(ServiceSignal)> onSignal)
    : watch_(std::make_unique<Watch>()) {
    Queue& watch = watch_->queue;
    watch_->thread = std::thread([&watch, onSignal = std::move(onSignal)] {
        std::unique_lock lock(watch.mutex);
        for (;;) {
            watch.changed.wait(lock, [&] { return watch.ending || !watch.pending.empty(); });
            if (watch.ending) return;
            const ServiceSignal signal = watch.pending.front();
            watch.pending.pop_front();
            lock.unlock();
            onSignal(signal);
            lock.lock();
        }
    });
    {
        std::lock_guard guard(currentMutex);
        current = &watch;
    }
    SetConsoleCtrlHandler(onControl, TRUE);
}

ServiceSignals::~ServiceSignals() {
    SetConsoleCtrlHandler(onControl, FALSE);
    {
        std::lock_guard lock(watch_->queue.mutex);
        watch_->queue.ending = true;
    }
    watch_->queue.changed.notify_all();
    watch_->thread.join();
    {
        std::lock_guard guard(currentMutex);
        current = nullptr;
    }
    currentEnded.notify_all();
}

}  // namespace qelt::platform
