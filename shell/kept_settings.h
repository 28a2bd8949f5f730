#pragma once
// Keeps what the seller sets in the window for the next start: the mail provider and account,
// the separator and the memo mode, and the unattended settings of "挂机设置", each saved into
// qelt.ini once its edit is over (settings_saver.h). The mail password goes to the desktop's
// keyring alone, and only while "记住密码" is checked; the start at login is an autostart
// entry (autostart_entry.h).

#include <QObject>
#include <functional>

#include "settings/settings.h"
#include "text/text.h"

namespace qelt {

namespace platform {
class Keyring;
}
class MainWindow;
class SettingsSaver;

class KeptSettings final : public QObject {
  public:
    // program: the program's file, for the autostart entry. All outlive this object.
    KeptSettings(MainWindow& window, SettingsSaver& saver, platform::Keyring& keyring,
                 const Settings& settings, Text dataFolder, QString program);

    // Whether a start should begin monitoring by itself: asked for, and the password at hand.
    bool StartsMonitoring() const;

  private:
    // One account's password in the keyring: the first's, or the second's (by its address).
    struct Kept {
        std::function<Text()> account;
        std::function<Text()> password;
        // The account the keyring holds a password for in this run.
        Text keptFor;
    };
    Text passwordAccount() const;
    // Stores the password under the account as the boxes name it now; false with a box told.
    bool keep(Kept& kept);
    void keepPassword();
    void rememberToggled(bool on);
    void autostartToggled(bool on);

    MainWindow& window_;
    SettingsSaver& saver_;
    platform::Keyring& keyring_;
    Text dataFolder_;
    QString program_;
    Kept first_;
    Kept backup_;
};

}  // namespace qelt
