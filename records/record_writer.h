#pragma once
// A thread that does writes one after another, in the order they were asked for, so that a
// newer content of a file is never overtaken by an older one. The record store has one for
// the record files and one for the journal.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qelt {

class RecordWriter {
  public:
    RecordWriter();
    // Does every write still asked for, then ends the thread.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Runs the write on the writer's thread once every write asked for before has run.
    void Post(std::function<void()> write);
    // The same, and waits until it has run.
    void Run(const std::function<void()>& write);

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> writes_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace qelt
