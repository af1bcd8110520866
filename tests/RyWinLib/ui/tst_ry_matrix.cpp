/*
 * Exercises the cell and grid widgets on real shown or grabbed windows: edge colours, repaint
 * timing, frame drawing, and how a grid divides its area among columns and rows. Most cases are
 * table-driven: a data slot fills rows and the slot of the same stem fetches them. Expected pixels
 * are computed with the library's own edge colour function, which a separate table first pins to
 * fixed numbers. Grid tests set the dimensions before touching cells or columns, because indexes
 * outside the current dimensions are refused.
 */
#include "RyWinLib/RyDistribute.h"
#include "RyWinLib/ui/RyMatrix.h"
#include "RyWinLib/ui/RyTextCell.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

using namespace orvel;

// Makes the setter type usable as a test table column. The macro has to stand at global scope,
// outside the unnamed namespace, and the comma in the type does no harm because it sits inside
// parentheses.
Q_DECLARE_METATYPE(std::function<bool(RyTextCell&, bool)>)

namespace {

/// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Counting starts here, so paints from the widget's first showing are left out if the events
    // were processed beforehand. Declare the counter after its widget, so that it goes first.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so the widget still paints while being counted.
        return false;
    }
};

// Every component is at least 10, so brightening adds no 20 first. At 500 percent this gives (255,
// 255, 100) and at 50 percent (60, 50, 10), so both edges differ from each other and from the
// background.
const QColor kBackground(120, 100, 20);

void setBackground(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, kBackground);
    widget.setPalette(palette);
}

QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

using Setter = std::function<bool(RyTextCell&, bool)>;

} // namespace

class RyMatrixTest : public QObject {
    Q_OBJECT

private slots:
    // Each component is scaled by percent / 100, rounded down and capped at 255: 5 at 50 percent
    // gives 2, and 60 at 500 percent gives 300, hence 255. In the lightening row 9 becomes 29 and
    // then 145, while 10 is just past the limit and becomes 50.
    void edgeColours_data() {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("half") << QColor(200, 100, 5) << 50 << QColor(100, 50, 2);
        QTest::newRow("five times, capped") << QColor(100, 60, 5) << 500 << QColor(255, 255, 125);
        // Black lightens: below 10 a component first gets 20 when brightening.
        QTest::newRow("black lightens") << QColor(0, 9, 10) << 500 << QColor(100, 145, 50);
        // The extra 20 applies to brightening alone: 9 at 50 percent is 4, not 14.
        QTest::newRow("dark stays dark when darkened") << QColor(0, 9, 10) << 50 << QColor(0, 4, 5);
        QTest::newRow("unchanged at 100") << QColor(3, 4, 5) << 100 << QColor(3, 4, 5);
    }

    void edgeColours() {
        QFETCH(QColor, background);
        QFETCH(int, percent);
        QFETCH(QColor, expected);
        QCOMPARE(RyFrameEdgeColour(background, percent), expected);
    }

    // Each row pairs a setter bound to a fixed value with that same value, so the test can build a
    // cell on which the setter changes nothing.
    void settersRepaintOnlyOnChange_data() {
        QTest::addColumn<Setter>("set");
        QTest::addColumn<int>("current");
        QTest::newRow("horizontal margin")
            << Setter([](RyTextCell& c, bool now) { return c.setHorizontalMargin(4, now); }) << 4;
        QTest::newRow("vertical margin")
            << Setter([](RyTextCell& c, bool now) { return c.setVerticalMargin(4, now); }) << 4;
        QTest::newRow("frame style")
            << Setter([](RyTextCell& c, bool now) { return c.setFrameStyle(RYFRAME_RAISED, now); })
            << int{RYFRAME_RAISED};
    }

    void settersRepaintOnlyOnChange() {
        QFETCH(Setter, set);
        QFETCH(int, current);
        // Unchanged values of all three; the row's setter makes the one it names differ.
        RyTextCell cell(nullptr, current, current, current);
        // The first paints must be over before the counter is attached, or they would be taken for
        // repaints caused by the setter.
        cell.resize(80, 30);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        QCoreApplication::processEvents();
        PaintCounter paints(&cell);

        // The return value says whether anything changed. For an equal value both the immediate
        // and the deferred form report false and leave no repaint behind.
        QVERIFY(!set(cell, true));
        QVERIFY(!set(cell, false));
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, 0);
        QVERIFY(!cell.repaintPending());

        // Zero margins and a sunken frame differ from what each row sets, so here the setter has
        // work to do.
        RyTextCell other(nullptr, 0, 0, RYFRAME_SUNKEN);
        other.resize(80, 30);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QCoreApplication::processEvents();
        PaintCounter otherPaints(&other);
        // The deferred form only marks the repaint as pending. No events are processed before the
        // count is read, so a paint seen here would have been made inside the setter.
        QVERIFY(set(other, false));
        QVERIFY(other.repaintPending());
        QCOMPARE(otherPaints.count, 0);
        QVERIFY(!set(other, true)); // already set: the pending repaint stays the only one
        QCOMPARE(otherPaints.count, 0);

        RyTextCell now(nullptr, 0, 0, RYFRAME_SUNKEN);
        now.resize(80, 30);
        now.show();
        QVERIFY(QTest::qWaitForWindowExposed(&now));
        QCoreApplication::processEvents();
        PaintCounter nowPaints(&now);
        // The immediate form paints before it returns: the count is already 1 without the event
        // loop running, and nothing is left pending.
        QVERIFY(set(now, true));
        QCOMPARE(nowPaints.count, 1);
        QVERIFY(!now.repaintPending());
    }

    // The two widgets read the same style number in opposite ways: 0 is sunken on a cell and
    // raised on a matrix, and 1 is the reverse. Sunken means a dark top left (50) and a bright
    // bottom right (500).
    void framesPaintTheirEdges_data() {
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("topLeft"); // percent of the background, 0 for no frame
        QTest::addColumn<int>("bottomRight");
        QTest::newRow("cell sunken") << false << 0 << 50 << 500;
        QTest::newRow("cell raised") << false << 1 << 500 << 50;
        QTest::newRow("cell sunken 2") << false << 2 << 50 << 500;
        QTest::newRow("cell none") << false << 3 << 0 << 0;
        QTest::newRow("matrix raised") << true << 0 << 500 << 50;
        QTest::newRow("matrix sunken") << true << 1 << 50 << 500;
        QTest::newRow("matrix raised 2") << true << 2 << 500 << 50;
        QTest::newRow("matrix none") << true << 3 << 0 << 0;
    }

    void framesPaintTheirEdges() {
        QFETCH(bool, matrix);
        QFETCH(int, style);
        QFETCH(int, topLeft);
        QFETCH(int, bottomRight);
        const auto colour = [](int percent) {
            return percent == 0 ? kBackground : RyFrameEdgeColour(kBackground, percent);
        };
        // A cell draws its frame inside its margins; the matrix on its edge.
        const int inset = matrix ? 0 : 3;
        // Held by the base class so that one set of pixel checks serves both widgets. The cell
        // takes its style in the constructor, the matrix through its setter.
        std::unique_ptr<QWidget> widget;
        if (matrix) {
            auto grid = std::make_unique<RyMatrix>();
            grid->setFrameStyle(style, true);
            widget = std::move(grid);
        } else {
            widget = std::make_unique<RyTextCell>(nullptr, inset, inset, style);
        }
        setBackground(*widget);
        widget->resize(40, 20);
        // Grabbing renders the widget without showing it, so no window has to be exposed first.
        const QImage image = widget->grab().toImage();
        // In a 40 by 20 widget the last column is 39 and the last row 19. A cell with margin 3
        // therefore has its far edges at 36 and 16. The samples lie mid-edge, away from the
        // corners where two colours meet.
        const int right = 39 - inset;
        const int bottom = 19 - inset;
        QCOMPARE(image.pixelColor(inset, 10), colour(topLeft));
        QCOMPARE(image.pixelColor(20, inset), colour(topLeft));
        QCOMPARE(image.pixelColor(right, 10), colour(bottomRight));
        QCOMPARE(image.pixelColor(20, bottom), colour(bottomRight));
        if (!matrix) // the margin keeps the background
            QCOMPARE(image.pixelColor(1, 1), kBackground);
    }

    // The frame takes one pixel on each side, so 202 leaves 200. The weights add up to 200 as
    // well, which makes each weight its width in pixels; at 402 every width doubles. Left edges
    // start at 1, inside the frame.
    void cellsShareTheControl_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<std::vector<RySizeEntry>>("columns");
        QTest::addColumn<std::vector<int>>("lefts");
        QTest::addColumn<std::vector<int>>("widths");
        const std::vector<RySizeEntry> weights{
            {RYSIZE_WEIGHT, 40}, {RYSIZE_WEIGHT, 60}, {RYSIZE_WEIGHT, 80}, {RYSIZE_WEIGHT, 20}};
        QTest::newRow("weights in 202")
            << QSize(202, 52) << weights << std::vector<int>{1, 41, 101, 181}
            << std::vector<int>{40, 60, 80, 20};
        QTest::newRow("weights in 402")
            << QSize(402, 52) << weights << std::vector<int>{1, 81, 201, 361}
            << std::vector<int>{80, 120, 160, 40};
        // Of the 150 pixels inside the frame the fixed column takes 50 first, and the two equal
        // ones split the other 100.
        QTest::newRow("fixed and two equal in 152")
            << QSize(152, 52)
            << std::vector<RySizeEntry>{{RYSIZE_FIXED, 50}, {RYSIZE_EQUAL, 0}, {RYSIZE_EQUAL, 0}}
            << std::vector<int>{1, 51, 101} << std::vector<int>{50, 50, 50};
    }

    void cellsShareTheControl() {
        QFETCH(QSize, size);
        QFETCH(std::vector<RySizeEntry>, columns);
        QFETCH(std::vector<int>, lefts);
        QFETCH(std::vector<int>, widths);
        RyMatrix matrix;
        matrix.resize(size);
        matrix.setDimensions(static_cast<int>(columns.size()), 2);
        // Only the last call passes true, and the geometry is checked once all the entries are in
        // place.
        for (std::size_t c = 0; c < columns.size(); ++c)
            QVERIFY(matrix.setColumn(static_cast<int>(c), columns[c].value, columns[c].mode,
                                     c + 1 == columns.size()));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            for (int r = 0; r < 2; ++r) {
                RyTextCell* cell = matrix.cell(static_cast<int>(c), r);
                QVERIFY(cell);
                // Window ids run row by row from 1: with four columns, column 2 of row 1 has the
                // id 1 * 4 + 2 + 1 = 7.
                QCOMPARE(RyWindowId(cell),
                         r * static_cast<int>(columns.size()) + static_cast<int>(c) + 1);
                // Rows share height − 2 equally, from the top inside the frame.
                QCOMPARE(cell->geometry(), QRect(lefts[c], 1 + r * 25, widths[c], 25));
            }
        }
        // Indexes count from 0, so the number of columns or rows is itself the first one out of
        // range. Lookups then give null and setting a column reports false.
        QCOMPARE(matrix.cell(static_cast<int>(columns.size()), 0), nullptr);
        QCOMPARE(matrix.cell(0, 2), nullptr);
        QVERIFY(!matrix.setColumn(static_cast<int>(columns.size()), 1, RYSIZE_FIXED, true));
    }

    void newCellsTakeTheMatrixSettings() {
        RyMatrix matrix;
        matrix.resize(100, 40);
        // Set while the matrix has no cells yet, so the values have to be kept by the matrix and
        // handed to the cells created later.
        matrix.setCellHorizontalMargin(3, false);
        matrix.setCellVerticalMargin(2, false);
        matrix.setCellFrameStyle(RYFRAME_NONE, false);
        matrix.setDimensions(2, 1);
        QCOMPARE(matrix.findChildren<RyTextCell*>().size(), 2);
        for (int c = 0; c < 2; ++c) {
            RyTextCell* cell = matrix.cell(c, 0);
            QCOMPARE(cell->horizontalMargin(), 3);
            QCOMPARE(cell->verticalMargin(), 2);
            QCOMPARE(cell->frameStyle(), int{RYFRAME_NONE});
            QCOMPARE(matrix.columnEntry(c).mode, std::uint8_t{RYSIZE_EQUAL});
        }
        // One zero dimension empties the grid: the rows drop to 0 too, although 3 were asked for.
        // The old cells are gone on return, with no event loop needed to delete them.
        matrix.setDimensions(0, 3);
        QCOMPARE(matrix.columns(), 0);
        QCOMPARE(matrix.rows(), 0);
        QVERIFY(matrix.findChildren<RyTextCell*>().isEmpty());
    }

    void measuringSizesColumnsByTheirTexts() {
        RyMatrix matrix;
        matrix.resize(402, 60);
        matrix.setDimensions(2, 2);
        matrix.setCellHorizontalMargin(1, false);
        matrix.setCellVerticalMargin(1, false);
        QVERIFY(matrix.setCellText(0, 0, QStringLiteral("12")));
        QVERIFY(matrix.setCellText(0, 1, QStringLiteral("3")));
        QVERIFY(matrix.setCellText(1, 0, QStringLiteral("01.01.97 - 31.12.97")));
        QVERIFY(matrix.setCellText(1, 1, QStringLiteral("kurz\n01.01.97 - 31.12.97 lang")));
        QVERIFY(!matrix.setCellText(2, 0, QStringLiteral("x")));

        // A column needs its widest cell, a cell its widest line.
        const int first = matrix.measureColumn(0, true, RYSIZE_WEIGHT);
        const int second = matrix.measureColumn(1, true, RYSIZE_WEIGHT);
        QCOMPARE(first, matrix.cell(0, 0)->widthNeeded());
        QCOMPARE(second, matrix.cell(1, 1)->widthNeeded());
        // The widest line of column 1 stands in its second row, so measuring the first row alone,
        // or the first line of each text, would come out too small.
        QVERIFY(second > matrix.cell(1, 0)->widthNeeded());
        QCOMPARE(matrix.columnEntry(1).value, second);
        QCOMPARE(matrix.columnEntry(1).mode, std::uint8_t{RYSIZE_WEIGHT});
        // The columns share the width in proportion to what they need.
        const int w0 = matrix.cell(0, 0)->width();
        const int w1 = matrix.cell(1, 0)->width();
        QCOMPARE(w0 + w1, 400);
        // Compares w0 / w1 with first / second by cross-multiplying, which avoids division. Moving
        // one pixel between the columns shifts the difference by second + first, so that is the
        // allowance for rounding. With needs of 20 and 130, the widths 53 and 347 give 6890 - 6940
        // = -50, within 150.
        QVERIFY(std::abs(w0 * second - w1 * first) <= second + first);

        // The total includes two pixels for the frame. The second row holds a text with a line
        // break, yet its entry is expected to equal the height of the single-line cell above.
        const int rows = matrix.measureRows(true, RYSIZE_FIXED);
        const int line = matrix.cell(0, 0)->heightNeeded();
        QCOMPARE(rows, 2 * line + 2);
        QCOMPARE(matrix.rowEntry(1).value, line);
        QCOMPARE(matrix.cell(0, 1)->geometry().top(), 1 + matrix.cell(0, 0)->height());
    }

    void aCellsFontChangeReachesTheMatrixParent() {
        RyMatrix matrix;
        matrix.resize(100, 40);
        matrix.setDimensions(2, 2);
        QSignalSpy spy(&matrix, &RyMatrix::cellPresentationChanged);
        QFont font = matrix.cell(1, 1)->font();
        font.setPointSize(font.pointSize() + 4);
        matrix.cell(1, 1)->setFont(font);
        // The signal arrives during setFont, with no event processing in between. Cell (1, 1) of a
        // two-column matrix has the id 1 * 2 + 1 + 1 = 4.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 4);
        QCOMPARE(spy.at(0).at(1).value<QEvent::Type>(), QEvent::FontChange);
    }

    void screenshot() {
        QWidget window;
        window.resize(420, 70);
        setBackground(window);
        // The window owns the matrix. The matrix sets no palette of its own and takes the window's
        // background colour, on which the edge check below relies.
        auto* matrix = new RyMatrix(&window);
        matrix->setGeometry(10, 10, 400, 50);
        matrix->setDimensions(4, 2);
        matrix->setCellHorizontalMargin(1, false);
        matrix->setCellVerticalMargin(1, false);
        matrix->setFrameStyle(0, true); // raised, as grids read the styles
        const char* texts[2][4] = {{"1234", "01.01.97 - 31.12.97", "12:34:56", "123,45 DM"},
                                   {"12", "03.02.97 - 04.02.97", " 0:12:00", "1,20 DM"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                matrix->setCellText(c, r, QString::fromUtf8(texts[r][c]));
        // Measuring comes after the texts and margins, since both go into the width a cell needs.
        for (int c = 0; c < 4; ++c)
            matrix->measureColumn(c, true, RYSIZE_WEIGHT);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        // Column 10 is the matrix's left edge in window coordinates and row 30 lies within its
        // height, so this samples the bright side of the raised frame.
        QCOMPARE(image.pixelColor(10, 30), RyFrameEdgeColour(kBackground, 500));
        QVERIFY(image.save(screenshotDir() + QStringLiteral("/matrix.png"), "PNG"));
    }
};

QTEST_MAIN(RyMatrixTest)
#include "tst_ry_matrix.moc"
