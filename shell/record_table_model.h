#pragma once
// A RecordList as a Qt table: the view reads the rows where they are, one cell at a time, and
// hears of every change through the list's observer. Nothing is copied per row, so a list of
// any length opens at once.

#include <QAbstractTableModel>
#include <QStringList>

#include "records/record_list.h"

namespace qelt {

class RecordTableModel final : public QAbstractTableModel, private RecordListObserver {
  public:
    // One header per column, column 0 (the row number) included.
    RecordTableModel(RecordList& list, QStringList headers, QObject* parent = nullptr);
    ~RecordTableModel() override;

    RecordList& List() { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved() override;
    void cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) override;
    void aboutToReset() override;
    void reset() override;

    RecordList& list_;
    QStringList headers_;
};

}  // namespace qelt
