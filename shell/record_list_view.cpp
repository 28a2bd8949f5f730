#include "shell/record_list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>

#include "shell/record_table_model.h"

namespace qelt {

// The rows of the list the view shows, in the list's order. Asked again for a row whose
// cells change, so a row that stops meeting the condition leaves the view by itself.
class RowFilterModel final : public QSortFilterProxyModel {
  public:
    RowFilterModel(std::function<bool(int)> shown, QObject* parent)
        : QSortFilterProxyModel(parent), shown_(std::move(shown)) {
        setDynamicSortFilter(true);
    }
    void SetShown(std::function<bool(int)> shown) {
        shown_ = std::move(shown);
        invalidateFilter();
    }
    void Refresh() { invalidateFilter(); }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override {
        return !sourceParent.isValid() && shown_(sourceRow);
    }

  private:
    std::function<bool(int)> shown_;
};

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

void RecordListView::ShowRowsWhere(std::function<bool(int row)> shown) {
    if (filter_) {
        filter_->SetShown(std::move(shown));
        copySelectionToList();
        return;
    }
    filter_ = new RowFilterModel(std::move(shown), this);
    filter_->setSourceModel(model_);
    // A new model brings a new selection model, with nothing selected.
    QItemSelectionModel* old = selectionModel();
    setModel(filter_);
    delete old;
    list_.ClearSelection();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { copySelectionToList(); });
}

void RecordListView::RefreshRows() {
    if (filter_) filter_->Refresh();
    copySelectionToList();
}

int RecordListView::ListRow(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    if (!filter_) return index.row();
    const QModelIndex source = filter_->mapToSource(index);
    return source.isValid() ? source.row() : -1;
}

// The whole selection is copied rather than the change: a removal or a reset of rows moves
// the view's selection without telling what it lost.
void RecordListView::copySelectionToList() {
    list_.ClearSelection();
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int listRow = ListRow(model()->index(row, 0));
            if (listRow >= 0) list_.SetSelected(listRow, true);
        }
    }
}

}  // namespace qelt
