#pragma once
// A record list in its group, with the buttons "单项删除" and "清空记录" and the warning
// beside them: the monitor list (page 3) and the sold list (page 2). "清空记录" asks first and
// keeps a backup, which "恢复备份…" brings back (list_safety.h); the change is written to the
// list's file at once.

#include <QGroupBox>
#include <span>

#include "records/record_store.h"
#include "shell/list_columns.h"

namespace qelt {

class RecordListView;

struct ListGroupNames {
    QString group;
    QString title;
    QString list;
    QString deleteButton;
    QString clearButton;
};

class ListGroup final : public QGroupBox {
  public:
    ListGroup(RecordStore& store, ListKind kind, std::span<const ListColumn> columns,
              const ListGroupNames& names, QWidget* parent = nullptr);

    RecordListView* View() const { return view_; }

  private:
    RecordStore& store_;
    ListKind kind_;
    RecordListView* view_;
};

}  // namespace qelt
