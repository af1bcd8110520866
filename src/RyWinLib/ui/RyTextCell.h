#pragma once
// A text field with margins, a one-pixel 3-D frame inside them and word-wrapped, centred text,
// painted by itself so that a grid of them can be placed to the pixel. Changing a margin or the
// frame style answers whether anything changed, and only a change repaints.

#include <QColor>
#include <QEvent>
#include <QString>
#include <QWidget>

#include <chrono>

class QTimer;

namespace orvel {

/// Frame styles of a cell (and of a matrix, where 0 and 2 are raised and 1 is sunken).
enum RyFrameStyle : int {
    RYFRAME_SUNKEN = 0,
    RYFRAME_RAISED = 1,
    RYFRAME_SUNKEN2 = 2,
    RYFRAME_NONE = 3,
};

/// The edge colour of a 3-D frame: every component times percent / 100, capped at 255; above
/// 100 % a component below 10 first gets 20, so that black can lighten.
QColor RyFrameEdgeColour(const QColor& background, int percent);

class RyTextCell : public QWidget {
    Q_OBJECT

public:
    /// What the delayed repaint after a change without repaint waits for.
    static constexpr std::chrono::milliseconds kRepaintDelay{1000};

    explicit RyTextCell(QWidget* parent = nullptr, int horizontalMargin = 0, int verticalMargin = 0,
                        int frameStyle = RYFRAME_SUNKEN);

    /// Each setter returns whether the value changed. A change repaints at once when repaintNow
    /// is set, otherwise after kRepaintDelay; no change, no repaint.
    bool setHorizontalMargin(int margin, bool repaintNow);
    bool setVerticalMargin(int margin, bool repaintNow);
    bool setFrameStyle(int style, bool repaintNow);

    int horizontalMargin() const { return horizontalMargin_; }
    int verticalMargin() const { return verticalMargin_; }
    int frameStyle() const { return frameStyle_; }

    QString text() const { return text_; }
    void setText(const QString& text);

    /// One text line, the vertical margins and the frame.
    int heightNeeded() const;
    /// The widest line of the text, one blank, the horizontal margins and the frame.
    int widthNeeded() const;

    /// Whether a change waits for its delayed repaint.
    bool repaintPending() const;

signals:
    /// The palette or the font was changed on the cell (a colour or font the user set).
    void presentationChanged(QEvent::Type change);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool setValue(int& field, int value, bool repaintNow);

    int horizontalMargin_;
    int verticalMargin_;
    int frameStyle_;
    QString text_;
    QTimer* repaintTimer_;
};

} // namespace orvel
