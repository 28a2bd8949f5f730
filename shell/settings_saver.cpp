#include "shell/settings_saver.h"

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"

namespace qelt {

SettingsSaver::SettingsSaver(Text dataFolder) : dataFolder_(std::move(dataFolder)) {}

SettingsSaver::~SettingsSaver() = default;

void SettingsSaver::Save(std::vector<std::pair<Text, Text>> values, QObject* owner, Done done) {
    const bool queued = task_.Start(
        [folder = dataFolder_, values = std::move(values),
         done](const std::atomic<bool>&) -> BackgroundTask::Done {
            // Not stopped by the task's end: a change the seller made is kept.
            const SettingsWrite written = SaveSettingsValues(folder, values);
            return [done, written] { done(written); };
        },
        owner);
    if (queued) return;
    // Told as late as a write would tell it.
    QMetaObject::invokeMethod(
        owner ? owner : &task_,
        [done] {
            done({false, GBK("无法开始写入（系统资源不足）")});
        },
        Qt::QueuedConnection);
}

void SettingsSaver::Save(std::vector<std::pair<Text, Text>> values) {
    Save(std::move(values), nullptr, [](const SettingsWrite& written) {
        if (written.written) return;
        platform::messageBox(GBK("无法把设置保存到qelt.ini：") + written.reason +
                                 GBK("\r\n本次运行仍使用新的设置，下次启动时将恢复原来的设置。"),
                             platform::kMessageError);
    });
}

}  // namespace qelt
