#pragma once
// The Qt model over a call list's store, for the list view of a call list page. It keeps no rows
// of its own: rowCount() is the store's published rows, data() makes the text of the one cell a
// view asks for, so a list of a million records stays as cheap as its store. The store tells the
// model of its changes (CallListStoreObserver); a load is published with one reset at its end,
// the rows of a read in groups (the page core decides when), a delete as a reset.
//
// Selection: the store's bits are the page's selection. SelectedRole exposes them per row; after
// a selection operation the model emits selectionBitsChanged(), on which the page selects
// selection() in its view. The page reports the user's own selection changes to the store
// (CallListStore::setSelected / setRangeSelected).

#include "calls/CallListStore.h"

#include <QAbstractTableModel>
#include <QItemSelection>

namespace orvel {

class CallListModel final : public QAbstractTableModel, private CallListStoreObserver {
    Q_OBJECT

public:
    enum Role {
        /// bool: the row's selection bit in the store.
        SelectedRole = Qt::UserRole + 1,
        /// quint32: the row's record number.
        RecordNumberRole,
    };

    /// The store must outlive the model.
    explicit CallListModel(CallListStore& store, QObject* parent = nullptr);
    ~CallListModel() override;

    CallListStore& store() const { return store_; }
    /// The column shown in section.
    CallColumn columnAt(int section) const;
    /// The section of column, -1 when the kind does not show it.
    int sectionOf(CallColumn column) const;
    /// The store's selected rows as ranges of whole rows, for the view's selection model.
    QItemSelection selection() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    /// A selection operation changed the bits of rows first..last: select selection() anew.
    void selectionBitsChanged(int first, int last);

private:
    void storeReset() override;
    void rowsPublished(std::size_t first, std::size_t last) override;
    void selectionChanged(std::size_t first, std::size_t last) override;
    void namesChanged() override;

    CallListStore& store_;
    std::span<const CallColumnInfo> columns_;
    /// The rows the views know of; follows the store's published rows inside the begin/end pairs.
    int shown_ = 0;
};

} // namespace orvel
