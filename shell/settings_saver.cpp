#include "shell/settings_saver.h"

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "settings/settings_file.h"

namespace qelt {

SettingsSaver::SettingsSaver(Text dataFolder)
    : dataFolder_(std::move(dataFolder)), thread_([this] { run(); }) {}

SettingsSaver::~SettingsSaver() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SettingsSaver::Save(const std::vector<std::pair<Text, Text>>& values) {
    {
        std::lock_guard guard(lock_);
        for (const auto& [name, value] : values)
            pending_[name] = value;
    }
    wake_.notify_all();
}

void SettingsSaver::Flush() {
    std::unique_lock guard(lock_);
    wake_.wait(guard, [this] { return pending_.empty() && !writing_; });
}

void SettingsSaver::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;
        const std::vector<std::pair<Text, Text>> values(pending_.begin(), pending_.end());
        pending_.clear();
        writing_ = true;
        guard.unlock();
        const SettingsWrite written = SaveSettingsValues(dataFolder_, values);
        if (!written.written) {
            // Posted to the window's thread; dropped with this object if it goes first.
            const Text reason = written.reason;
            QMetaObject::invokeMethod(
                this,
                [reason] {
                    platform::messageBox(
                        GBK("无法把设置保存到qelt.ini：") + reason +
                            GBK("\r\n本次运行仍使用新的设置，下次启动时将恢复原来的设置。"),
                        platform::kMessageError);
                },
                Qt::QueuedConnection);
        }
        guard.lock();
        writing_ = false;
        wake_.notify_all();
    }
}

}  // namespace qelt
