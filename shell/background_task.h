#pragma once
// Work the window's thread must not wait for (reading a large file, writing an export): it
// runs on a thread of its own, and what it gives back runs on the window's thread afterwards.
// One piece of work at a time. Destroying the task asks the work to stop and waits for it,
// so no thread outlives the page that started it; what the work would have given back is
// then dropped.

#include <QObject>
#include <atomic>
#include <functional>

class QThread;

namespace qelt {

class BackgroundTask final : public QObject {
    Q_OBJECT
  public:
    // Runs on the window's thread once the work is over.
    using Done = std::function<void()>;
    using Work = std::function<Done(const std::atomic<bool>& stop)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override;

    bool Running() const { return thread_ != nullptr; }
    // Does nothing while other work runs.
    void Start(Work work);
    // Asks the work to stop; it looks at stop itself.
    void Stop() { stop_ = true; }
    // From the work's thread: step runs on the window's thread soon (progress).
    void Post(std::function<void()> step);

  signals:
    // After the work's Done has run.
    void finished();

  private:
    QThread* thread_ = nullptr;
    std::atomic<bool> stop_{false};
};

}  // namespace qelt
