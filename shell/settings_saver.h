#pragma once
// Writes settings the seller changed in the window into qelt.ini, off the window's thread: the
// write is synced to disk, and the window's thread never waits on a slow disk. Every write of
// the file the window asks for goes through this one queue (the server boxes, closing to the
// tray, the mail templates): each reads the file, puts its values in and replaces it, so two
// at once would each write the file as it was before the other's values. One after another,
// in the order asked, the latest value of each name wins.

#include <QObject>
#include <functional>
#include <utility>
#include <vector>

#include "settings/settings_file.h"
#include "shell/background_task.h"
#include "text/text.h"

namespace qelt {

class SettingsSaver final {
  public:
    explicit SettingsSaver(Text dataFolder);
    // Finishes the writes asked for; their outcomes are not told.
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    using Done = std::function<void(const SettingsWrite& written)>;
    // Name and GBK value pairs, written after every write asked for before. `done` gets the
    // outcome on the window's thread, unless owner is gone by then. Never waits for a write.
    void Save(std::vector<std::pair<Text, Text>> values, QObject* owner, Done done);
    // The same, a write that fails told in a box with its reason.
    void Save(std::vector<std::pair<Text, Text>> values);
    // Serves the window's events until every write asked for so far has ended and been told:
    // for tests.
    void Flush() { task_.Wait(); }

  private:
    Text dataFolder_;
    BackgroundTask task_;
};

}  // namespace qelt
