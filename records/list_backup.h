#pragma once
// What a clear takes away stays on the disk: before the seller's "清空" empties a list, its rows
// are written as a backup in the folder "备份" of the data folder, named after the list's file
// and the moment ("商品列表-20270104-223012.txt"), in the list file's own format, readable by
// the seller's account alone. The seller brings one back with "恢复备份…".
//
// A stock backup brought back must never sell a key twice: a key that has been sold or mailed
// since (it is in the sold list, or in a backup of a cleared sold list with a trade the ledger
// knows) stays out, as does a key still in the stock.

#include <span>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "records/record_list.h"
#include "records/trade_ledger.h"
#include "text/text.h"

namespace qelt {

// The folder of the backups: the data folder followed by "/备份".
Text BackupFolder(std::string_view dataFolder);

struct ListBackup {
    bool written = false;
    Text path;  // GBK
};
// Writes the list's rows (an empty list writes nothing and is "written"). when: the moment in
// the name; a second backup within the same second gets "-2", "-3".
ListBackup WriteListBackup(std::string_view dataFolder, std::string_view listFileName,
                           const RecordList& list, const platform::LocalTime& when);
// The backups of that list's file, newest first (full paths).
std::vector<Text> ListBackupsOf(std::string_view dataFolder, std::string_view listFileName);

struct RestoredRows {
    bool read = false;  // false: the backup could not be read, nothing was added
    int added = 0;
    int skipped = 0;  // already in the list, or (stock) sold or mailed since
};
// The rows of the backup that the list does not hold yet (the same cell in keyColumn, or with
// a negative keyColumn the same data cells all), appended in the backup's order.
RestoredRows RestoreListBackup(std::string_view backupPath, RecordList& list, int keyColumn);
// The stock's backup: a key (its content) still in the stock, in the sold list, or in one of
// soldBackups on a row whose trade the ledger holds a mail for, is not brought back.
RestoredRows RestoreStockBackup(std::string_view backupPath, RecordList& products,
                                const RecordList& sold, const TradeLedger& ledger,
                                std::span<const Text> soldBackups);

}  // namespace qelt
