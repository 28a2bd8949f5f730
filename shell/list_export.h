#pragma once
// The product list or the sold list written to a CSV file the seller chose (stock/list_csv.h):
// the records read from the list on the window's thread, the conversion and the atomic write
// on a thread of their own, the outcome told in a message box. The file holds card keys, so
// it is the seller's alone, like the lists' own files.

#include <QString>
#include <span>

#include "records/record_list.h"
#include "shell/list_columns.h"

class QWidget;

namespace qelt {

class BackgroundTask;

// The file dialog; empty when the seller cancels.
QString askExportPath(QWidget* parent, const QString& title, const QString& suggestedName);

// Starts the write; nothing when task is busy.
void exportList(BackgroundTask& task, const RecordList& list, std::span<const ListColumn> columns,
                const QString& path);

}  // namespace qelt
