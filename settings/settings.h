#pragma once
// The program's settings: one INI file, "qelt.ini" in the data folder, with environment
// variables overriding it. A setting named RecordPageAddress is read from the line
// "RecordPageAddress=..." of the file and from the variable QELT_RECORD_PAGE_ADDRESS.
// Values are UTF-8 in the file and the environment and come back as GBK texts.
//
// The mail password is a secret: it is taken from the environment alone (QELT_MAIL_PASSWORD),
// never from the file, and the variable leaves the environment as it is read, so only the
// first Load of a run sees it.

#include <map>
#include <string>
#include <string_view>

#include "text/text.h"

namespace qelt {

class Settings {
  public:
    // The folder of the record files, the settings file and the cookie jar:
    // QELT_DATA_FOLDER when set, otherwise "data" beside the program; the installed program
    // (built with QELT_PACKAGE) uses the user's data folder, ~/.local/share/qelt.
    static Text DataFolder();
    // Reads the settings file of the data folder and the environment. Before any other thread
    // runs: it changes the environment.
    static Settings Load(std::string_view dataFolder);
    // Only the shipped defaults: for tests that set what they need.
    static Settings Defaults();

    // Why the Load could not read the settings file, or empty when it did: "文件不存在" or
    // the system's words (GBK). The defaults stand in for what the file would have said.
    const Text& UnreadReason() const { return unreadReason_; }

    // The value, or the shipped default, or the empty text for an unknown name.
    Text Value(std::string_view name) const;
    int IntValue(std::string_view name) const;
    void Set(std::string_view name, std::string_view gbkValue);

    // QELT_ followed by the name in capitals, words split at the capitals.
    static std::string EnvironmentName(std::string_view name);

  private:
    std::map<std::string, Text, std::less<>> values_;
    Text unreadReason_;
};

// PollJitterSeconds in milliseconds, the longest random lengthening of each wait between two
// scans; a value below 0 counts as 0, one above a minute as a minute.
int PollJitterMsOf(const Settings& settings);

}  // namespace qelt
