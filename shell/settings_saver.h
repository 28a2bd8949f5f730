#pragma once
// Writes settings the seller changed in the window into qelt.ini, on a thread of its own: the
// write is synced to disk, and the window's thread never waits on a slow disk. Values given
// while a write runs are written together by the next one, the latest value of each name
// winning. A write that fails is told on the window's thread with its reason.

#include <QObject>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "text/text.h"

namespace qelt {

class SettingsSaver final : public QObject {
  public:
    explicit SettingsSaver(Text dataFolder);
    // Finishes the writes asked for, then ends its thread.
    ~SettingsSaver() override;
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Name and GBK value pairs. Never waits for a write.
    void Save(const std::vector<std::pair<Text, Text>>& values);
    // Waits until every write asked for so far has ended: for tests.
    void Flush();

  private:
    void run();

    Text dataFolder_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<Text, Text> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qelt
