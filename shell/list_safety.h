#pragma once
// The clears of the window's lists, made safe: a question first (是/否, 否 the default), then
// a dated backup of the list in the data folder (records/list_backup.h), then the clear; and
// the way back, "恢复备份…", which brings a backup's rows back into the list.

#include <QString>

#include "records/list_backup.h"
#include "records/record_store.h"
#include "text/text.h"

class QWidget;

namespace qelt {

// Asks, backs the list up and clears it; false when the seller said no or the backup could
// not be written (told, the list left as it was). what: the question's words for the list.
bool ClearListSafely(RecordStore& store, ListKind kind, const Text& what);

// The list's backups, newest first.
std::vector<Text> BackupsOf(RecordStore& store, ListKind kind);
// Brings the backup's rows back and saves the list; the message for the seller (GBK). The
// stock never gets back a key sold or mailed since.
Text RestoreFromBackup(RecordStore& store, ListKind kind, const Text& backupPath);
// "恢复备份…": the seller picks one of the list's backups, its rows come back, the message
// says how many.
void ChooseAndRestoreBackup(QWidget* parent, RecordStore& store, ListKind kind);

}  // namespace qelt
