/*
 * Answers a table view's questions about a call list from the list's store and turns the store's
 * notices into Qt model signals. The model observes the store from its constructor to its
 * destructor. Cell values are fetched on demand, but the row count comes from shown_, which after
 * construction changes only between a begin and an end call, so views are told of each new count.
 * Selection ranges are cut to shown_ before they reach a view.
 */
#include "calls/ui/CallListModel.h"

namespace orvel {

CallListModel::CallListModel(CallListStore& store, QObject* parent)
    : QAbstractTableModel(parent)
    , store_(store)
    , columns_(CallListColumns(store.kind()))
    , shown_(static_cast<int>(store.publishedCount())) {
    store_.addObserver(this);
}

CallListModel::~CallListModel() {
    store_.removeObserver(this);
}

CallColumn CallListModel::columnAt(int section) const {
    return columns_[static_cast<std::size_t>(section)].column;
}

int CallListModel::sectionOf(CallColumn column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].column == column)
            return static_cast<int>(i);
    }
    return -1;
}

QItemSelection CallListModel::selection() const {
    QItemSelection selection;
    const int lastColumn = columnCount() - 1;
    // Runs are inclusive at both ends and must come in ascending order, as the loop stops at the
    // first one past the shown rows. With shown_ at 10, a run 8..14 is cut to 8..9 and a run
    // starting at 12 ends the loop.
    for (const auto& [first, last] : store_.selectedRuns()) {
        if (static_cast<int>(first) >= shown_)
            break;
        const int end = std::min(static_cast<int>(last), shown_ - 1);
        selection.select(index(static_cast<int>(first), 0), index(end, lastColumn));
    }
    return selection;
}

int CallListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

int CallListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CallListModel::data(const QModelIndex& index, int role) const {
    // Past this check row and column lie within rowCount() and columnCount(), which the unsigned
    // casts and the access to columns_ rely on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const CallColumnInfo& column = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(store_.cellText(row, column.column));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (column.rightAligned ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter));
    case SelectedRole:
        return store_.isSelected(row);
    case RecordNumberRole:
        return static_cast<quint32>(store_.row(row).recordNumber);
    default:
        return {};
    }
}

QVariant CallListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return {};
    const CallColumnInfo& column = columns_[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(column.title.data(), static_cast<qsizetype>(column.title.size()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (column.column == CallColumn::Number ? Qt::AlignRight : Qt::AlignHCenter) |
            Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags CallListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void CallListModel::storeReset() {
    beginResetModel();
    shown_ = static_cast<int>(store_.publishedCount());
    endResetModel();
}

void CallListModel::rowsPublished(std::size_t first, std::size_t last) {
    // An insert can only be announced directly behind the rows already shown. With shown_ at 5, a
    // notice for 5..7 inserts three rows and leaves shown_ at 8; a notice for 6..7 would leave a
    // gap, so it becomes a full reset.
    if (static_cast<int>(first) != shown_) {
        storeReset();
        return;
    }
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
    shown_ = static_cast<int>(last) + 1;
    endInsertRows();
}

void CallListModel::selectionChanged(std::size_t first, std::size_t last) {
    if (shown_ == 0 || static_cast<int>(first) >= shown_)
        return;
    // The end is cut like in selection(), since index() gives an invalid index for a row the model
    // does not show yet.
    const int end = std::min(static_cast<int>(last), shown_ - 1);
    emit dataChanged(index(static_cast<int>(first), 0), index(end, columnCount() - 1),
                     {SelectedRole});
    emit selectionBitsChanged(static_cast<int>(first), end);
}

void CallListModel::namesChanged() {
    // One notice for the whole column: a view repaints the rows it shows, not a million.
    const int section = sectionOf(CallColumn::Number);
    // A kind without the number column gives section -1, and then no view has anything to repaint.
    if (shown_ > 0 && section >= 0)
        emit dataChanged(index(0, section), index(shown_ - 1, section), {Qt::DisplayRole});
}

} // namespace orvel
