/*
 * Keeps text cells in one list, row by row, beside a size entry per column and per row, and places
 * the cells by hand instead of through a Qt layout. Changed entries and resizes take effect in
 * layoutCells, which first turns the entries into pixel sizes and then walks the grid setting
 * geometries. The measuring methods ask the cells what they need and can write the result back as
 * entries. The grid's frame takes the outermost pixel on each side, so the cells share the width
 * and height less 2.
 */
#include "RyWinLib/ui/RyMatrix.h"

#include "RyWinLib/ui/RyWindow.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace orvel {

RyMatrix::RyMatrix(QWidget* parent)
    : QWidget(parent)
    , repaintTimer_(new QTimer(this)) {
    // Starting a running timer begins its delay anew, so a burst of setFrameStyle calls ends in
    // one update() after the last of them.
    repaintTimer_->setSingleShot(true);
    repaintTimer_->setInterval(kRepaintDelay);
    connect(repaintTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Deletes the cells at once, so pointers handed out by cell() earlier are dead afterwards. Counts
// and entries are cleared together with them, which leaves layoutCells and the measuring loops
// nothing to walk.
void RyMatrix::destroyCells() {
    for (RyTextCell* cell : cells_)
        delete cell;
    cells_.clear();
    columnEntries_.clear();
    rowEntries_.clear();
    columns_ = 0;
    rows_ = 0;
}

void RyMatrix::setDimensions(int columns, int rows) {
    destroyCells();
    if (columns <= 0 || rows <= 0)
        return;
    columns_ = columns;
    rows_ = rows;
    columnEntries_.assign(static_cast<std::size_t>(columns), RySizeEntry{});
    rowEntries_.assign(static_cast<std::size_t>(rows), RySizeEntry{});
    cells_.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto* cell = new RyTextCell(this, horizontalMargin_, verticalMargin_, cellFrameStyle_);
            // Ids start at 1 while cells_ starts at 0: with 3 columns, cell (2, 1) gets id 1 * 3 +
            // 2 + 1 = 6 and lies at index 5.
            const int id = r * columns + c + 1;
            RySetWindowId(cell, id);
            connect(cell, &RyTextCell::presentationChanged, this,
                    [this, id](QEvent::Type change) { emit cellPresentationChanged(id, change); });
            cells_.push_back(cell);
            // Qt leaves a child hidden that is made after its parent was shown, unless it is shown
            // explicitly.
            cell->show();
        }
    }
    layoutCells();
}

RyTextCell* RyMatrix::cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return nullptr;
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

bool RyMatrix::setCellText(int column, int row, const QString& text) {
    RyTextCell* target = cell(column, row);
    if (!target)
        return false;
    target->setText(text);
    return true;
}

void RyMatrix::setCellHorizontalMargin(int margin, bool relayout) {
    horizontalMargin_ = margin;
    for (RyTextCell* c : cells_)
        c->setHorizontalMargin(margin, relayout);
    if (relayout)
        layoutCells();
}

void RyMatrix::setCellVerticalMargin(int margin, bool relayout) {
    verticalMargin_ = margin;
    for (RyTextCell* c : cells_)
        c->setVerticalMargin(margin, relayout);
    if (relayout)
        layoutCells();
}

void RyMatrix::setCellFrameStyle(int style, bool repaintNow) {
    cellFrameStyle_ = style;
    for (RyTextCell* c : cells_)
        c->setFrameStyle(style, repaintNow);
}

void RyMatrix::setFrameStyle(int style, bool repaintNow) {
    frameStyle_ = style;
    // Painting now also covers a delayed repaint still waiting, so the timer is stopped to avoid a
    // second one.
    if (repaintNow) {
        repaintTimer_->stop();
        repaint();
    } else {
        repaintTimer_->start();
    }
}

bool RyMatrix::repaintPending() const {
    return repaintTimer_->isActive();
}

namespace {

bool setEntry(std::vector<RySizeEntry>& entries, int index, std::uint16_t value, int mode) {
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return false;
    RySizeEntry& entry = entries[static_cast<std::size_t>(index)];
    // Just the low two bits of the mode are kept, so 5 is stored as 1.
    entry.mode = static_cast<std::uint8_t>(mode & 3);
    entry.value = value;
    return true;
}

RySizeEntry entryAt(const std::vector<RySizeEntry>& entries, int index) {
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return {};
    return entries[static_cast<std::size_t>(index)];
}

// Fits a measured size into the 16-bit entry value: 70000 becomes 65535 instead of wrapping to
// 4464, and a negative number becomes 0.
std::uint16_t clampedValue(int value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF));
}

} // namespace

bool RyMatrix::setColumn(int column, std::uint16_t value, int mode, bool relayout) {
    if (!setEntry(columnEntries_, column, value, mode))
        return false;
    if (relayout)
        layoutCells();
    return true;
}

bool RyMatrix::setRow(int row, std::uint16_t value, int mode, bool relayout) {
    if (!setEntry(rowEntries_, row, value, mode))
        return false;
    if (relayout)
        layoutCells();
    return true;
}

RySizeEntry RyMatrix::columnEntry(int column) const {
    return entryAt(columnEntries_, column);
}

RySizeEntry RyMatrix::rowEntry(int row) const {
    return entryAt(rowEntries_, row);
}

int RyMatrix::measureRows(bool apply, int mode) {
    int sum = 0;
    for (int r = 0; r < rows_; ++r) {
        int tallest = 0;
        for (int c = 0; c < columns_; ++c)
            tallest = std::max(tallest, cell(c, r)->heightNeeded());
        sum += tallest;
        // The entries are written without a layout in between; one layoutCells after the loop
        // places the whole grid.
        if (apply)
            setEntry(rowEntries_, r, clampedValue(tallest), mode);
    }
    if (apply)
        layoutCells();
    // The 2 stands for the frame's top and bottom pixels: rows needing 20 and 25 give 47.
    return sum + 2;
}

int RyMatrix::measureColumn(int column, bool apply, int mode) {
    if (column < 0 || column >= columns_)
        return 0;
    int widest = 0;
    for (int r = 0; r < rows_; ++r)
        widest = std::max(widest, cell(column, r)->widthNeeded());
    // Every column applied is laid out again, the first one as well: a one-column matrix
    // would otherwise never take its measured width.
    if (apply)
        setColumn(column, clampedValue(widest), mode, true);
    // The frame is not counted here, unlike in measureRows, so widths of several columns can be
    // added up before its 2 pixels are.
    return widest;
}

void RyMatrix::recomputeSizes() {
    RyDistributeSizes(columnEntries_, width() - 2);
    RyDistributeSizes(rowEntries_, height() - 2);
}

void RyMatrix::layoutCells() {
    recomputeSizes();
    // Cells start inside the frame at (1, 1) and each begins where its neighbour ends: columns of
    // 50 and 30 pixels lie at x = 1 and x = 51.
    int y = 1;
    for (int r = 0; r < rows_; ++r) {
        const int rowHeight = rowEntries_[static_cast<std::size_t>(r)].size;
        int x = 1;
        for (int c = 0; c < columns_; ++c) {
            const int columnWidth = columnEntries_[static_cast<std::size_t>(c)].size;
            cell(c, r)->setGeometry(x, y, columnWidth, rowHeight);
            x += columnWidth;
        }
        y += rowHeight;
    }
}

void RyMatrix::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCells();
}

void RyMatrix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = palette().color(backgroundRole());
    painter.fillRect(rect(), background);
    if (frameStyle_ == RYFRAME_NONE)
        return;
    // The grid's styles read the other way round from a cell's: 0 and 2 are raised here.
    const bool sunken = frameStyle_ == RYFRAME_RAISED;
    const QColor light = RyFrameEdgeColour(background, 500);
    const QColor dark = RyFrameEdgeColour(background, 50);
    const QRect edge = rect();
    painter.setPen(sunken ? dark : light);
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(sunken ? light : dark);
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
}

} // namespace orvel
