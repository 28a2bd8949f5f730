#pragma once
// A RecordList as a Qt table: the view reads the rows where they are, one cell at a time, and
// hears of every change through the list's observer. Nothing is copied per row, so a list of
// any length opens at once.
//
// What a cell shows is bounded, whatever it holds (the list keeps the whole): a buyer's memo
// can be megabytes long, and Qt lays out every character of a cell's text on each paint, and
// of a tooltip each time it appears.

#include <QAbstractTableModel>
#include <QStringList>

#include "records/record_list.h"

namespace qelt {

// The window is 841 pixels wide and a character at least 5: a column shows some 170
// characters at once even when widened to the whole window, so 256 lose nothing that can be
// seen.
inline constexpr int kCellDisplayCharacters = 256;
// A tooltip wraps at about a quarter of the screen's width, some 60 characters a line:
// 1,000 characters are 17 lines, enough for any real card key, memo or address whole, and
// shown in a few milliseconds.
inline constexpr int kCellTipCharacters = 1000;
// A run of characters without a blank is broken after this many, about the width at which
// a tooltip wraps.
inline constexpr int kCellTipLineCharacters = 64;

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
