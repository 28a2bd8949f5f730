#pragma once
// The window's one way off its thread, for work it must not wait for (a mail login that waits
// on a server, a write of qelt.ini synced to disk, reading a large file, writing an export).
// The task owns a queue and one thread of its own: work runs there one piece at a time, in the
// order it was given, and what each piece gives back runs on the window's thread afterwards,
// unless the object it was given for is gone by then; it is dropped then, as Qt drops a queued
// call to a destroyed object. Whoever must keep two pieces of work from overlapping (two writes
// of the same file) gives both to the same task. (The monitor's worker, which runs for as long
// as monitoring does, is the monitor's own thread.)
//
// Destroying the task asks the work given to stop and waits until all of it has run, so no
// thread outlives the page that started it and no write asked for is lost; what the work would
// have given back is dropped.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qelt {

class BackgroundTask final : public QObject {
    Q_OBJECT
  public:
    // Runs on the window's thread once the work is over.
    using Done = std::function<void()>;
    using Work = std::function<Done(const std::atomic<bool>& stop)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Some work given has not given back yet: its Done has neither run nor been dropped.
    bool Running() const { return !given_.empty(); }
    // Queues the work behind the work given before. Its Done runs on the window's thread
    // unless `owner` (null: this task) is gone by then. False when no thread could be made for
    // the queue: the work is not queued and nothing comes back.
    bool Start(Work work, QObject* owner = nullptr);
    // Asks the work given so far to stop; each piece looks at its stop itself.
    void Stop();
    // From the work's thread: step runs on the window's thread soon (progress).
    void Post(std::function<void()> step);
    // Serves the window's events until no work runs (what the work gives back runs meanwhile).
    void Wait();

  signals:
    // After each piece of work's Done has run or been dropped.
    void finished();

  private:
    using StopFlag = std::shared_ptr<std::atomic<bool>>;
    struct Queued {
        Work work;
        StopFlag stop;
    };
    // Window's thread: the work given and not given back yet, oldest first, as the results
    // come back in the same order.
    struct Given {
        QPointer<QObject> owner;
        StopFlag stop;
    };

    void run();
    void gaveBack(Done done);

    std::deque<Given> given_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;  // under lock_
    bool ending_ = false;       // under lock_
    std::thread thread_;
};

}  // namespace qelt
