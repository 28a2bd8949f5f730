#include "platform/base/service_signals.h"

#include <atomic>
#include <thread>

// POSIX signals, as the rest of the service's platform part (files, folder entries, exec): a
// Windows build would take a console's Ctrl-C and close through SetConsoleCtrlHandler here.
#include <pthread.h>
#include <signal.h>

namespace qelt::platform {

struct ServiceSignals::Watch {
    sigset_t set;
    std::atomic<bool> ending{false};
    std::thread thread;
};

ServiceSignals::ServiceSignals(std::function<void(ServiceSignal)> onSignal)
    : watch_(std::make_unique<Watch>()) {
    Watch& watch = *watch_;
    sigemptyset(&watch.set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&watch.set, signal);
    // Inherited by every thread started from here on, the watch thread included, which
    // takes them with sigwait.
    pthread_sigmask(SIG_BLOCK, &watch.set, nullptr);
    watch.thread = std::thread([&watch, onSignal = std::move(onSignal)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&watch.set, &signal) != 0) continue;
            if (watch.ending.load()) return;
            onSignal(signal == SIGHUP ? ServiceSignal::Reread : ServiceSignal::Stop);
        }
    });
}

ServiceSignals::~ServiceSignals() {
    watch_->ending.store(true);
    // Wakes the wait with a signal it takes; being ending, it ends.
    pthread_kill(watch_->thread.native_handle(), SIGHUP);
    watch_->thread.join();
}

}  // namespace qelt::platform
