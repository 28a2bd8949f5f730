#include "shell/list_safety.h"

#include <QInputDialog>
#include <QStringList>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "records/record_file.h"

namespace qelt {

namespace {

Text dataFolderOf(RecordStore& store, ListKind kind) {
    return platform::parentFolder(store.PathOf(kind));
}

Text fileNameOf(RecordStore& store, ListKind kind) {
    const Text path = store.PathOf(kind);
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

bool ClearListSafely(RecordStore& store, ListKind kind, const Text& what) {
    RecordList& list = store.List(kind);
    if (list.RowCount() == 0) return false;
    const Text question = GBK("确定要清空") + what + GBK("吗？共 ") + toText(list.RowCount()) +
                          GBK(" 行。\r\n清空前的列表会备份到数据文件夹的“备份”文件夹，"
                              "可用“恢复备份…”找回。");
    if (platform::messageBox(question, platform::kMessageQuestion | platform::kMessageDefaultNo) !=
        platform::kMessageYes) {
        return false;
    }
    const ListBackup backup =
        WriteListBackup(dataFolderOf(store, kind), fileNameOf(store, kind), list, currentTime());
    if (!backup.written) {
        platform::messageBox(GBK("无法写入备份，列表未清空：") + backup.path,
                             platform::kMessageError);
        return false;
    }
    list.ClearRows();
    store.Save({kind});
    return true;
}

std::vector<Text> BackupsOf(RecordStore& store, ListKind kind) {
    return ListBackupsOf(dataFolderOf(store, kind), fileNameOf(store, kind));
}

Text RestoreFromBackup(RecordStore& store, ListKind kind, const Text& backupPath) {
    RestoredRows restored;
    if (kind == ListKind::Products) {
        const std::vector<Text> soldBackups = BackupsOf(store, ListKind::Sold);
        restored = RestoreStockBackup(backupPath, store.List(kind), store.List(ListKind::Sold),
                                      store.Ledger(), soldBackups);
    } else {
        // A payment by its trade number (one row a payment), a sale by all its cells.
        const int key =
            kind == ListKind::Monitor ? static_cast<int>(MonitorColumn::TradeNumber) : -1;
        restored = RestoreListBackup(backupPath, store.List(kind), key);
    }
    if (!restored.read) return GBK("无法读取备份文件：") + backupPath;
    if (restored.added > 0) store.Save({kind});
    Text message = GBK("已恢复 ") + toText(restored.added) + GBK(" 行");
    if (restored.skipped > 0) {
        message += GBK("，跳过 ") + toText(restored.skipped) +
                   (kind == ListKind::Products ? GBK(" 行（仍在库存中，或已售出、已发送）")
                                               : GBK(" 行（已在列表中）"));
    }
    return message;
}

void ChooseAndRestoreBackup(QWidget* parent, RecordStore& store, ListKind kind) {
    const std::vector<Text> backups = BackupsOf(store, kind);
    if (backups.empty()) {
        platform::messageBox(GBK("还没有备份：清空列表时才会备份。"),
                             platform::kMessageInformation);
        return;
    }
    QStringList names;
    for (const Text& path : backups)
        names << platform::gbkToQString(path.substr(path.rfind('/') + 1));
    bool chosen = false;
    const QString name = QInputDialog::getItem(parent, QStringLiteral("恢复备份"),
                                               QStringLiteral("选择要恢复的备份（最新的在前）："),
                                               names, 0, false, &chosen);
    if (!chosen) return;
    const Text path = backups[static_cast<std::size_t>(names.indexOf(name))];
    platform::messageBox(RestoreFromBackup(store, kind, path), platform::kMessageInformation);
}

}  // namespace qelt
