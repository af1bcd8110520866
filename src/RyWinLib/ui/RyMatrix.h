#pragma once
// A grid of text cells whose columns and rows share the control's size by fixed, weighted or
// equal parts, placed to the pixel inside a one-pixel frame. The call lists show their summary
// lines in one.

#include "RyWinLib/RyDistribute.h"
#include "RyWinLib/ui/RyTextCell.h"

#include <QWidget>

#include <chrono>
#include <vector>

class QTimer;

namespace orvel {

class RyMatrix : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRepaintDelay = RyTextCell::kRepaintDelay;

    explicit RyMatrix(QWidget* parent = nullptr);

    /// Replaces the cells by columns × rows new ones (none when either is 0), with the matrix's
    /// cell margins and frame style, every column and row in equal mode, placed at once. Cell
    /// (c, r) has the window id r × columns + c + 1.
    void setDimensions(int columns, int rows);
    void destroyCells();
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    /// The cell at (column, row), or nullptr outside the grid.
    RyTextCell* cell(int column, int row) const;
    /// Sets the cell's text; false outside the grid.
    bool setCellText(int column, int row, const QString& text);

    /// Sets the margin in every cell (and for the cells made later); relayout places the cells.
    void setCellHorizontalMargin(int margin, bool relayout);
    void setCellVerticalMargin(int margin, bool relayout);
    int cellHorizontalMargin() const { return horizontalMargin_; }
    int cellVerticalMargin() const { return verticalMargin_; }
    /// The frame style of every cell (and of those made later).
    void setCellFrameStyle(int style, bool repaintNow);

    /// The grid's own frame: 0 or 2 raised, 1 sunken, 3 none. Repaints at once or after
    /// kRepaintDelay.
    void setFrameStyle(int style, bool repaintNow);
    int frameStyle() const { return frameStyle_; }

    /// Sets how a column or row takes its part; false outside the grid.
    bool setColumn(int column, std::uint16_t value, int mode, bool relayout);
    bool setRow(int row, std::uint16_t value, int mode, bool relayout);
    /// The entry of a column or row (size is the last computed one); a default one outside.
    RySizeEntry columnEntry(int column) const;
    RySizeEntry rowEntry(int row) const;

    /// The height each row needs (its tallest cell), summed, plus the frame. With apply, every
    /// row is set to its height in the given mode and the cells are placed.
    int measureRows(bool apply, int mode);
    /// The width the column needs (its widest cell). With apply, the column is set to it in the
    /// given mode and the cells are placed.
    int measureColumn(int column, bool apply, int mode);

    /// Computes the sizes of all columns and rows from the control's size.
    void recomputeSizes();
    /// Computes the sizes and places every cell.
    void layoutCells();

    bool repaintPending() const;

signals:
    /// A cell's palette or font changed; cellId is its window id.
    void cellPresentationChanged(int cellId, QEvent::Type change);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<RyTextCell*> cells_; ///< row by row
    std::vector<RySizeEntry> columnEntries_;
    std::vector<RySizeEntry> rowEntries_;
    int columns_ = 0;
    int rows_ = 0;
    int horizontalMargin_ = 0;
    int verticalMargin_ = 0;
    int cellFrameStyle_ = RYFRAME_SUNKEN;
    int frameStyle_ = 0; // raised for a grid
    QTimer* repaintTimer_;
};

} // namespace orvel
