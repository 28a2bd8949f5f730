#pragma once
// A list view in report style over one RecordList: column headers, fixed initial widths,
// several rows selectable. The rows the seller selects are marked in the list itself, so the
// list's SelectedRows answers what the view shows.

#include <QTreeView>
#include <span>

#include "shell/list_columns.h"
#include "records/record_list.h"

namespace qelt {

class RecordTableModel;

class RecordListView final : public QTreeView {
  public:
    RecordListView(RecordList& list, std::span<const ListColumn> columns,
                   QWidget* parent = nullptr);

    RecordTableModel* Model() const { return model_; }

  private:
    void copySelectionToList();

    RecordList& list_;
    RecordTableModel* model_;
};

}  // namespace qelt
