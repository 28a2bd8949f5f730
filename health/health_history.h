#pragma once
// The durable part of the shop's health: each state change with its time, in an SQLite file
// of the data folder that its owner alone may read. Appends go to a thread of the history's
// own, in order, so that whoever reports a change never waits for the disk.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "health/shop_health.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qelt {

class HealthHistory {
  public:
    // path: GBK; empty keeps nothing. limit: the most changes the file keeps.
    HealthHistory(Text path, int limit);
    ~HealthHistory();
    HealthHistory(const HealthHistory&) = delete;
    HealthHistory& operator=(const HealthHistory&) = delete;

    // What the file held when it was opened, oldest first.
    const std::vector<HealthReport>& Loaded() const { return loaded_; }
    // Empty while the file is kept; else why not (GBK). Safe from any thread.
    Text Problem() const;
    void Append(const HealthReport& change);
    // Returns once every append asked for before is on the disk (or has failed).
    void Flush();

  private:
    void open();
    void writeLoop();
    bool write(const HealthReport& change);
    void fail(const Text& what);

    Text path_;
    int limit_;
    sqlite3* db_ = nullptr;
    // The writer's statements, made at its first change.
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* trim_ = nullptr;
    std::vector<HealthReport> loaded_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<HealthReport> queue_;
    bool writing_ = false;
    bool ending_ = false;
    Text problem_;
    std::thread writer_;
};

}  // namespace qelt
