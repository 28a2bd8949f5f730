#include "shell/list_export.h"

#include <QDir>
#include <QFileDialog>
#include <vector>

#include "platform/base/files.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "shell/background_task.h"
#include "stock/list_csv.h"

namespace qelt {

QString askExportPath(QWidget* parent, const QString& title, const QString& suggestedName) {
    return QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(suggestedName),
                                        QStringLiteral("CSV 文件 (*.csv)"));
}

void exportList(BackgroundTask& task, const RecordList& list, std::span<const ListColumn> columns,
                const QString& path) {
    if (task.Running()) return;
    std::vector<Text> names;
    for (std::size_t c = 1; c < columns.size(); ++c)
        names.push_back(platform::qstringToGbk(QString::fromUtf16(columns[c].header)));
    Text records = ListCsvRecords(list, names);
    const int rows = list.RowCount();
    const Text gbkPath = platform::qstringToGbk(path);
    task.Start([records = std::move(records), rows, gbkPath, path](const std::atomic<bool>&) {
        const bool written =
            platform::replaceFile(gbkPath, CsvFileBytes(records), platform::FileAccess::OwnerOnly);
        return BackgroundTask::Done([written, rows, path] {
            if (written) {
                platform::messageBox(platform::qstringLinesToGbk(
                                         QStringLiteral("已导出 %1 行：%2").arg(rows).arg(path)),
                                     platform::kMessageInformation);
            } else {
                platform::messageBox(platform::qstringLinesToGbk(
                                         QStringLiteral("导出失败，无法写入文件：%1").arg(path)),
                                     platform::kMessageError);
            }
        });
    });
}

}  // namespace qelt
