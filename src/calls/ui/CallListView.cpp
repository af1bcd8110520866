/*
 * Shows the rows of a CallListModel and keeps the view's selection and the selection bits of the
 * model's store in step, in both directions. User gestures arrive in selectionChanged(), which
 * writes them to the store and emits userSelectionChanged(). Model resets and changed bits arrive
 * in selectFromStore(), which sets the view's selection while fromStore_ is true, so that nothing
 * is written back. The delegate adds the column lines and the frame of one emphasized row, and
 * sizeColumns() derives the fixed column widths.
 */
#include "calls/ui/CallListView.h"

#include "calls/ui/CallListModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>

#include <algorithm>

namespace orvel {
namespace {

/// The widest text a column shows: its width is made for this and for its title.
const char* templateText(CallColumn column) {
    switch (column) {
    case CallColumn::Type:
        return "W";
    case CallColumn::Subscriber:
        return "AVA";
    case CallColumn::Number:
        return "0000000000000000";
    case CallColumn::Date:
        return "00.00.0000";
    case CallColumn::Time:
        return "00:00";
    case CallColumn::Duration:
        return " 00:00:00";
    case CallColumn::Amount:
        return "00000,00 DM";
    case CallColumn::Units:
        return "000000";
    }
    // Without a template text the title alone decides the width of the column.
    return "";
}

} // namespace

void CallListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The base class paints first, so that the lines lie on top of the cell's background.
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    const QRect cell = option.rect;
    if (index.column() + 1 < index.model()->columnCount())
        painter->drawLine(cell.topRight(), cell.bottomRight());
    if (emphasized_ && *emphasized_ == index.row()) {
        // The row a popup menu concerns: a dotted frame around the whole row, drawn per cell.
        QPen pen(option.palette.color(QPalette::Text));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        // With eight columns, column 0 adds the left edge and column 7 the right one; the six
        // between draw only top and bottom.
        const bool first = index.column() == 0;
        const bool last = index.column() + 1 == index.model()->columnCount();
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (first)
            painter->drawLine(cell.topLeft(), cell.bottomLeft());
        if (last)
            painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    painter->restore();
}

CallListView::CallListView(CallListModel& model, QWidget* parent)
    : QTreeView(parent)
    , model_(model)
    , delegate_(new CallListDelegate(this)) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setItemDelegate(delegate_);
    // Comes before the modelReset connection below: slots run in connection order, so the view's
    // own reset has cleared the selection before selectFromStore() restores it.
    setModel(&model_);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setDefaultAlignment(Qt::AlignCenter);
    // Needs the model in place, because the header has no sections to resize before that.
    sizeColumns();
    // A reset (a load, a delete) forgets the view's selection; the store keeps its bits.
    connect(&model_, &QAbstractItemModel::modelReset, this, &CallListView::selectFromStore);
    connect(&model_, &CallListModel::selectionBitsChanged, this, &CallListView::selectFromStore);
}

void CallListView::sizeColumns() {
    const QFontMetrics metrics(font());
    const QFontMetrics headerMetrics(header()->font());
    // An average character 7 pixels wide gives 2 * 7 + 2 = 16 pixels; a template of 70 and a title
    // of 82 then make a column of 98.
    const int padding = 2 * metrics.averageCharWidth() + 2;
    for (int section = 0; section < model_.columnCount(); ++section) {
        const QString title = model_.headerData(section, Qt::Horizontal).toString();
        const int width = std::max(metrics.horizontalAdvance(
                                       QString::fromLatin1(templateText(model_.columnAt(section)))),
                                   headerMetrics.horizontalAdvance(title)) +
                          padding;
        header()->resizeSection(section, width);
    }
}

void CallListView::setEmphasizedRow(std::optional<int> row) {
    if (delegate_->emphasizedRow() == row)
        return;
    delegate_->setEmphasizedRow(row);
    // The whole viewport, since both the row that loses the frame and the one that gains it must
    // be redrawn.
    viewport()->update();
}

std::optional<int> CallListView::contextRowAt(const QPoint& pos, bool keyboard) const {
    const QModelIndex index = keyboard ? currentIndex() : indexAt(pos);
    if (!index.isValid())
        return std::nullopt;
    return index.row();
}

void CallListView::selectFromStore() {
    if (!selectionModel())
        return;
    // select() calls selectionChanged() before it returns, so the flag has to cover exactly this
    // call.
    fromStore_ = true;
    selectionModel()->select(model_.selection(),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fromStore_ = false;
    viewport()->update();
}

void CallListView::storeSelection(const QItemSelection& selection, bool on) {
    CallListStore& store = model_.store();
    for (const QItemSelectionRange& range : selection) {
        // An invalid range has row -1, which the casts below would turn into a huge index. Both
        // ends are inclusive: rows 3 to 5 pass as 3 and 5.
        if (!range.isValid())
            continue;
        store.setRangeSelected(static_cast<std::size_t>(range.top()),
                               static_cast<std::size_t>(range.bottom()), on);
    }
}

void CallListView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (fromStore_)
        return;
    // Deselected first: a range that moved keeps its rows selected.
    storeSelection(deselected, false);
    storeSelection(selected, true);
    emit userSelectionChanged();
}

void CallListView::contextMenuEvent(QContextMenuEvent* event) {
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    QPoint pos = event->pos();
    if (keyboard) {
        const QRect current = visualRect(currentIndex());
        // With no visible current row the menu is asked for in the middle of the viewport.
        pos = current.isValid() ? current.center() : viewport()->rect().center();
    }
    emit contextMenuAsked(pos, keyboard);
    event->accept();
}

void CallListView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        sizeColumns();
}

} // namespace orvel
