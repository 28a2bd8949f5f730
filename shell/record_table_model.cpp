#include "shell/record_table_model.h"

#include <utility>

#include "platform/qt/qt_text.h"

namespace qelt {

namespace {

// A tooltip wraps its lines only where a line may break: a long run without a blank (a card
// key, a memo of markup) would make it wider than the screen, so such a run is broken here.
QString breakLongRuns(const QString& text) {
    QString broken;
    broken.reserve(text.size() + text.size() / kCellTipLineCharacters);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kCellTipLineCharacters) {
            broken += QLatin1Char('\n');
            run = 1;
        }
        broken += c;
    }
    return broken;
}

}  // namespace

RecordTableModel::RecordTableModel(RecordList& list, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), list_(list), headers_(std::move(headers)) {
    list_.SetObserver(this);
}

RecordTableModel::~RecordTableModel() {
    list_.SetObserver(nullptr);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.RowCount();
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.DataColumns() + 1;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return platform::gbkToQStringCut(list_.ReadCell(index.row(), index.column()),
                                             kCellDisplayCharacters);
        case Qt::ToolTipRole:
            // QToolTip lays out anything that looks like markup as rich text: a buyer's memo
            // of nested tables or of a picture thousands of pixels wide (or one read from a
            // file of this machine) would stall or crash the window.
            return platform::plainTextAsRichText(breakLongRuns(platform::gbkToQStringCut(
                list_.ReadCell(index.row(), index.column()), kCellTipCharacters)));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
    if (role == Qt::DisplayRole) return headers_.at(section);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void RecordTableModel::rowsAboutToBeInserted(int first, int last) {
    beginInsertRows({}, first, last);
}

void RecordTableModel::rowsInserted() {
    endInsertRows();
}

void RecordTableModel::rowsAboutToBeRemoved(int first, int last) {
    beginRemoveRows({}, first, last);
}

void RecordTableModel::rowsRemoved() {
    endRemoveRows();
}

void RecordTableModel::cellsChanged(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn),
                     {Qt::DisplayRole, Qt::ToolTipRole});
}

void RecordTableModel::aboutToReset() {
    beginResetModel();
}

void RecordTableModel::reset() {
    endResetModel();
}

}  // namespace qelt
