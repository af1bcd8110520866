#pragma once
// The list of a call list page: a flat view over its CallListModel in which every row has the
// same height, so that a list of a million rows costs no more to show than a screenful. The
// columns get their widths once per kind and font from template texts; the view never measures
// the rows. The user's selection gestures (click, Ctrl+click, Shift+click and Shift+arrows,
// drag, Space, Home/End/PgUp/PgDn) are the view's own; what they change goes into the store's
// selection bits, and what a selection operation of the page changed in the bits comes back as
// the view's selection.

#include <QStyledItemDelegate>
#include <QTreeView>

#include <optional>

namespace orvel {

class CallListModel;

/// Draws the cells with a line between the columns and, around the row a popup menu was opened
/// over, the source emphasis.
class CallListDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// The row drawn with source emphasis, none for no row.
    void setEmphasizedRow(std::optional<int> row) { emphasized_ = row; }
    std::optional<int> emphasizedRow() const { return emphasized_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    std::optional<int> emphasized_;
};

class CallListView final : public QTreeView {
    Q_OBJECT

public:
    CallListView(CallListModel& model, QWidget* parent = nullptr);

    CallListModel& listModel() const { return model_; }
    CallListDelegate* delegate() const { return delegate_; }

    /// Draws row with source emphasis (none: no row).
    void setEmphasizedRow(std::optional<int> row);
    /// The row a popup menu asked for now concerns: the one under pos (viewport coordinates),
    /// or from the keyboard the current row; none over empty space.
    std::optional<int> contextRowAt(const QPoint& pos, bool keyboard) const;
    /// The width of each column for the view's font, from the kind's template texts.
    void sizeColumns();
    /// Puts the view's selection onto the store's selection bits (after a selection operation or a
    /// reset, which forgets the view's selection).
    void selectFromStore();

signals:
    /// A popup menu was asked for at pos (viewport coordinates); keyboard when from the keyboard.
    void contextMenuAsked(const QPoint& pos, bool keyboard);
    /// The user's gestures changed the selection of some rows (the store has them already).
    void userSelectionChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void storeSelection(const QItemSelection& selection, bool on);

    CallListModel& model_;
    CallListDelegate* delegate_;
    /// The view's selection is being set from the store: nothing goes back.
    bool fromStore_ = false;
};

} // namespace orvel
