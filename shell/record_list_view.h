#pragma once
// A list view in report style over one RecordList: column headers, fixed initial widths,
// several rows selectable. The rows the seller selects are marked in the list itself, so the
// list's SelectedRows answers what the view shows.
//
// A view may show only some of the list's rows (ShowRowsWhere): the rows it hides are never
// selected, and the selection still names rows of the list.

#include <QTreeView>
#include <functional>
#include <span>

#include "records/record_list.h"
#include "shell/list_columns.h"

namespace qelt {

class RecordTableModel;
class RowFilterModel;

class RecordListView final : public QTreeView {
  public:
    RecordListView(RecordList& list, std::span<const ListColumn> columns,
                   QWidget* parent = nullptr);

    RecordTableModel* Model() const { return model_; }

    // From now on the view shows the list rows for which shown(row) holds, asked again when a
    // row changes and at RefreshRows (for a change of what shown reads besides the list).
    void ShowRowsWhere(std::function<bool(int row)> shown);
    void RefreshRows();
    // The list row a cell of the view shows; -1 for none.
    int ListRow(const QModelIndex& index) const;

  private:
    void copySelectionToList();

    RecordList& list_;
    RecordTableModel* model_;
    RowFilterModel* filter_ = nullptr;
};

}  // namespace qelt
