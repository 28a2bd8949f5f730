#include "shell/record_list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "shell/record_table_model.h"

namespace qelt {

namespace {

QStringList headersOf(std::span<const ListColumn> columns) {
    QStringList headers;
    for (const ListColumn& c : columns)
        headers << QString::fromUtf16(c.header);
    return headers;
}

}  // namespace

RecordListView::RecordListView(RecordList& list, std::span<const ListColumn> columns,
                               QWidget* parent)
    : QTreeView(parent), list_(list), model_(new RecordTableModel(list, headersOf(columns), this)) {
    setModel(model_);
    // Report style: a flat table of rows, no tree decoration, no sorting (rows keep the
    // order in which they were added).
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    // Every row has the same height, so the view never measures rows one by one: a list of
    // 100,000 rows opens and scrolls as fast as one of ten.
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        header()->resizeSection(c, columns[c].width);
    }
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { copySelectionToList(); });
}

// The whole selection is copied rather than the change: a removal or a reset of rows moves
// the view's selection without telling what it lost.
void RecordListView::copySelectionToList() {
    list_.ClearSelection();
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            list_.SetSelected(row, true);
    }
}

}  // namespace qelt
