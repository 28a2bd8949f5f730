#include "settings/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/process_guard.h"
#include "platform/base/user_folders.h"
#include "settings/settings_line.h"
#include "text/text.h"

namespace qelt {

namespace {

struct Default {
    const char* name;
    const char* value;
};

// UTF-8; every other setting starts empty.
constexpr Default kDefaults[] = {
    {"SignInPageAddress", "https://auth.alipay.com/login/homeB.htm?redirectType=parent"},
    {"HelpPageAddress", "qrc:/pages/help.html"},
    {"AnnouncementPageAddress", "qrc:/pages/announcement.html"},
    {"CloseToTray", "0"},
    {"MakerSiteAddress", "https://qelt.example"},
    {"DefaultMailProvider", "@example.com"},
    {"DefaultMailAccount", ""},
    {"RecordPageAddress", "https://lab.alipay.com/consume/record/items.htm"},
    {"BuyerMailSuffix", "@qq.com"},
    {"MailServer", ""},
    {"MailPort", "25"},
    {"MailSecurity", "starttls"},
    {"CaFile", ""},
    // The second mail account, used when the first does not send (mail/mail_failover.h):
    // none while BackupMailAccount is empty. Its server, port and security are the provider
    // suffix's own (MailPresetFor) unless set here.
    {"BackupMailProvider", ""},
    {"BackupMailAccount", ""},
    {"BackupMailServer", ""},
    {"BackupMailPort", ""},
    {"BackupMailSecurity", ""},
    {"AlertMailAddress", ""},
    {"StockLowThreshold", "3"},
    {"SaleNotice", "0"},
    // The phone push (alerts/webhook_push.h): the address is a secret like the password's
    // kin, kept in this owner-only file and never logged; empty: no push.
    {"PushAddress", ""},
    {"PushKind", "json"},
    {"PushBody", ""},
    // The daily digest mail (alerts/daily_digest.h): off, or each day at DigestTime (HH:MM).
    {"DailyDigest", "0"},
    {"DigestTime", "21:00"},
    {"DeliverMissedPayments", "1"},
    {"KeepSignIn", "1"},
    // The longest random lengthening of each wait between two scans, in seconds (0: none), so
    // that the reads of the record page do not come like clockwork.
    {"PollJitterSeconds", "3"},
    // What the seller set in the window last, so that a restart goes on with it: the
    // separator (escaped: it may be a blank), the memo mode (1: "付款-"), whether the mail
    // password is kept in the desktop's keyring, whether a start begins monitoring, and a tray
    // notice per sale. The mail provider and account are kept as DefaultMailProvider and
    // DefaultMailAccount, the boxes' initial texts.
    {"Separator", "|"},
    {"MemoMode", "0"},
    {"RememberPassword", "0"},
    {"StartMonitoring", "0"},
    {"SaleTrayNotice", "0"},
};

struct Secret {
    std::string_view name;
    const char* variable;
};

// The passwords of the two mail accounts: from the environment alone.
constexpr Secret kSecrets[] = {{"DefaultMailPassword", "QELT_MAIL_PASSWORD"},
                               {"BackupMailPassword", "QELT_BACKUP_MAIL_PASSWORD"}};

bool isSecret(std::string_view name) {
    for (const Secret& secret : kSecrets) {
        if (secret.name == name) return true;
    }
    return false;
}

const char* environment(const std::string& name) {
    return std::getenv(name.c_str());
}

}  // namespace

std::string Settings::EnvironmentName(std::string_view name) {
    std::string result = "QELT";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (i == 0 || std::isupper(c)) result += '_';
        result += static_cast<char>(std::toupper(c));
    }
    return result;
}

Text Settings::DataFolder() {
    if (const char* folder = environment("QELT_DATA_FOLDER"); folder && *folder) {
        return platform::utf8ToGbk(folder);
    }
#if defined(QELT_DATA_IN_USER_FOLDER)
    // Installed for the whole machine: the program's folder is not the seller's, and
    // upgrading or removing the package must leave the data alone.
    if (Text folder = platform::userDataFolder("qelt"); !folder.empty()) return folder;
#endif
    return runDirectory() + "/data";
}

Settings Settings::Defaults() {
    Settings settings;
    for (const auto& d : kDefaults)
        settings.values_[d.name] = platform::utf8ToGbk(d.value);
    return settings;
}

Settings Settings::Load(std::string_view dataFolder) {
    // Taken out of the environment once read: the browser's processes inherit the
    // environment, and /proc shows it. Taken first: a line "MailPassword=..." of the file
    // would otherwise have its override read from this very variable, a second copy of the
    // password under a name no one treats as a secret.
    std::optional<std::string> secrets[std::size(kSecrets)];
    for (std::size_t i = 0; i < std::size(kSecrets); ++i)
        secrets[i] = platform::takeEnvironmentVariable(kSecrets[i].variable);
    Settings settings = Defaults();
    const platform::FileContent content = platform::readFileContent(Text(dataFolder) + "/qelt.ini");
    if (content.state == platform::FileContent::State::Missing) {
        settings.unreadReason_ = GBK("文件不存在");
    } else if (content.state == platform::FileContent::State::Unreadable) {
        settings.unreadReason_ = content.reason;
    }
    const Text file = bytesToText(content.bytes);
    std::string_view rest = file;
    // Windows editors start a UTF-8 file with a byte-order mark; it is no part of a name.
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::optional<SettingLine> line = ParseSettingLine(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line || isSecret(line->name)) continue;
        settings.values_[std::string(line->name)] = platform::utf8ToGbk(line->value);
    }
    // Every name the file or the defaults know may be overridden from the environment.
    for (auto& [name, value] : settings.values_) {
        if (const char* v = environment(EnvironmentName(name))) value = platform::utf8ToGbk(v);
    }
    for (std::size_t i = 0; i < std::size(kSecrets); ++i) {
        if (secrets[i])
            settings.values_[std::string(kSecrets[i].name)] = platform::utf8ToGbk(*secrets[i]);
    }
    return settings;
}

Text Settings::Value(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? Text{} : it->second;
}

int Settings::IntValue(std::string_view name) const {
    return toInt(Value(name));
}

void Settings::Set(std::string_view name, std::string_view gbkValue) {
    values_[std::string(name)] = Text(gbkValue);
}

int PollJitterMsOf(const Settings& settings) {
    constexpr int kMostSeconds = 60;
    return std::clamp(settings.IntValue("PollJitterSeconds"), 0, kMostSeconds) * 1000;
}

}  // namespace qelt
