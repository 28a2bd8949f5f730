#pragma once
// The signals a service is told to stop or to reread its settings with: SIGTERM and SIGINT
// (systemd's stop, Ctrl-C) and SIGHUP (systemctl reload). They are taken by a thread of their
// own and handed on as calls, so the program acts on them at a moment of its choosing (after
// the delivery under way) instead of inside a signal handler.

#include <functional>
#include <memory>

namespace qelt::platform {

enum class ServiceSignal { Stop, Reread };

class ServiceSignals {
  public:
    // Create it before any other thread: the signals are blocked for the threads started
    // afterwards, so that only the watch thread takes them. onSignal runs on that thread.
    explicit ServiceSignals(std::function<void(ServiceSignal)> onSignal);
    // Ends the watch; a signal arriving afterwards is no longer taken (it stays blocked).
    ~ServiceSignals();
    ServiceSignals(const ServiceSignals&) = delete;
    ServiceSignals& operator=(const ServiceSignals&) = delete;

  private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace qelt::platform
