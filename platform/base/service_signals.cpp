#include "platform/base/service_signals.h"

#include <atomic>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace qelt::platform {

#ifdef _WIN32

// A console's Ctrl-C, Ctrl-Break and close, and the service stop, come to a handler thread
// that the system makes; there is no rereading signal.
namespace {
std::function<void(ServiceSignal)>* windowsHandler = nullptr;
BOOL WINAPI onConsoleEvent(DWORD) {
    if (windowsHandler) (*windowsHandler)(ServiceSignal::Stop);
    return TRUE;
}
}  // namespace

struct ServiceSignals::Watch {
    std::function<void(ServiceSignal)> onSignal;
};

ServiceSignals::ServiceSignals(std::function<void(ServiceSignal)> onSignal)
    : watch_(std::make_unique<Watch>(Watch{std::move(onSignal)})) {
    windowsHandler = &watch_->onSignal;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ServiceSignals::~ServiceSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    windowsHandler = nullptr;
}

#else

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

#endif

}  // namespace qelt::platform
