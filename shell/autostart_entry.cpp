#include "shell/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qelt {

namespace {

// A desktop file's Exec key: an argument holding a blank or a reserved character is quoted, and
// inside the quotes '"', '`', '$' and '\' get a backslash.
QString quotedArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// A value of the entry file is one line; "\" itself is escaped as "\\" (a desktop file's
// string escapes), which the Exec quoting's backslashes therefore need twice.
QString entryValue(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\n', QStringLiteral("\\n"));
    return escaped;
}

}  // namespace

QString AutostartEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is no XDG folder and is ignored.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/example.qelt.desktop");
}

bool HasAutostartEntry() {
    return QFileInfo::exists(AutostartEntryPath());
}

QString AutostartEntryText(const QString& program, const QString& dataFolder) {
    const QString exec = QStringLiteral("env ") +
                         quotedArgument(QStringLiteral("QELT_DATA_FOLDER=") + dataFolder) + u' ' +
                         quotedArgument(program);
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=QELT 卡密自动发货\n"
               "Comment=登录桌面后启动QELT\n"
               "Exec=") +
           entryValue(exec) +
           QStringLiteral(
               "\n"
               "Icon=example.qelt\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n");
}

QString WriteAutostartEntry(const QString& program, const QString& dataFolder) {
    const QString path = AutostartEntryPath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return QStringLiteral("无法创建文件夹：") + QFileInfo(path).path();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.write(AutostartEntryText(program, dataFolder).toUtf8());
    if (!file.commit()) return file.errorString();
    return {};
}

QString RemoveAutostartEntry() {
    QFile file(AutostartEntryPath());
    if (!file.exists() || file.remove()) return {};
    return file.errorString();
}

}  // namespace qelt
