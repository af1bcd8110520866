/*
 * Draws a cell of centred, wrapped text with an optional raised or sunken frame, and reports the
 * size such a cell needs. The margin and frame setters go through setValue(), which repaints at
 * once or starts a shared timer; setText() schedules an update directly. paintEvent() works from
 * the outside in: background, margins, frame, then text lines. heightNeeded() and widthNeeded()
 * add up the same margins and frame lines, so a change to the drawing has to be matched there.
 */
#include "RyWinLib/ui/RyTextCell.h"

#include "RyWinLib/RyPresParamsBlob.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace orvel {

namespace {

/// The text broken into the lines that fit width, each as its range in text.
std::vector<QTextLine> wrappedLines(QTextLayout& layout, int width) {
    // The returned lines refer to the layout's own data, so they are valid only while the layout
    // lives. A word is split only when it does not fit on a line by itself.
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        lines.push_back(line);
    }
    layout.endLayout();
    return lines;
}

} // namespace

QColor RyFrameEdgeColour(const QColor& background, int percent) {
    // The mask drops the alpha byte before scaling; the QColor made from the result is opaque.
    const QRgb scaled =
        RyScaleColour(background.rgb() & 0xFFFFFF, static_cast<std::uint32_t>(percent));
    return QColor(scaled);
}

RyTextCell::RyTextCell(QWidget* parent, int horizontalMargin, int verticalMargin, int frameStyle)
    : QWidget(parent)
    , horizontalMargin_(horizontalMargin)
    , verticalMargin_(verticalMargin)
    , frameStyle_(frameStyle)
    , repaintTimer_(new QTimer(this)) {
    repaintTimer_->setSingleShot(true);
    repaintTimer_->setInterval(kRepaintDelay);
    connect(repaintTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

bool RyTextCell::setValue(int& field, int value, bool repaintNow) {
    if (field == value)
        return false;
    field = value;
    if (repaintNow) {
        // The immediate repaint covers earlier delayed changes too, so their pending update is
        // cancelled.
        repaintTimer_->stop();
        repaint();
    } else {
        // Starting a running timer restarts it, so a quick series of changes ends in one update,
        // kRepaintDelay after the last.
        repaintTimer_->start();
    }
    return true;
}

bool RyTextCell::setHorizontalMargin(int margin, bool repaintNow) {
    return setValue(horizontalMargin_, margin, repaintNow);
}

bool RyTextCell::setVerticalMargin(int margin, bool repaintNow) {
    return setValue(verticalMargin_, margin, repaintNow);
}

bool RyTextCell::setFrameStyle(int style, bool repaintNow) {
    return setValue(frameStyle_, style, repaintNow);
}

void RyTextCell::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    update();
}

bool RyTextCell::repaintPending() const {
    return repaintTimer_->isActive();
}

int RyTextCell::heightNeeded() const {
    // Room for one line of text; line breaks are not counted. The last 2 are the frame's upper and
    // lower lines, included even without a frame: font height 16 and margin 3 give 24.
    return fontMetrics().height() + 2 * verticalMargin_ + 2;
}

int RyTextCell::widthNeeded() const {
    // Measured without wrapping at the present width: a column sized by its widest text must
    // be able to grow past what it has now.
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString& line : text_.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // One space of slack is added to the widest line: 80 for the text, 4 for the space, margins of
    // 5 and the frame give 80 + 4 + 10 + 2 = 96.
    return widest + metrics.horizontalAdvance(QLatin1Char(' ')) + 2 * horizontalMargin_ + 2;
}

void RyTextCell::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        emit presentationChanged(event->type());
}

void RyTextCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = palette().color(backgroundRole());
    painter.fillRect(rect(), background);

    QRect inside =
        rect().adjusted(horizontalMargin_, verticalMargin_, -horizontalMargin_, -verticalMargin_);
    // Margins larger than the cell make the rectangle invalid; then only the background is
    // painted.
    if (frameStyle_ != RYFRAME_NONE && inside.isValid()) {
        const bool raised = frameStyle_ == RYFRAME_RAISED;
        const QColor light = RyFrameEdgeColour(background, 500);
        const QColor dark = RyFrameEdgeColour(background, 50);
        // The light edge lies at the top left when raised and at the bottom right otherwise; any
        // style but none and raised is drawn as sunken.
        painter.setPen(raised ? light : dark);
        painter.drawLine(inside.topLeft(), inside.topRight());
        painter.drawLine(inside.topLeft(), inside.bottomLeft());
        painter.setPen(raised ? dark : light);
        painter.drawLine(inside.bottomLeft(), inside.bottomRight());
        painter.drawLine(inside.topRight(), inside.bottomRight());
        inside.adjust(1, 1, -1, -1);
    }
    if (text_.isEmpty() || !inside.isValid())
        return;

    // Lines follow each other from the top, the block centred in the frame when it fits; a
    // block taller than the frame shows its first lines.
    const QFontMetrics metrics = fontMetrics();
    QString shown = text_;
    // QTextLayout breaks at the line separator, not at '\n'. The replacement is one character for
    // one, so line positions still match the string.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font());
    const std::vector<QTextLine> lines = wrappedLines(layout, inside.width());
    const int lineHeight = metrics.height();
    const int blockHeight = static_cast<int>(lines.size()) * lineHeight;
    // Two lines of 16 in a height of 60 start 14 down. A block of 80 would start at -10, so it is
    // held at the top and loses its last lines instead.
    int y = inside.top() + std::max((inside.height() - blockHeight) / 2, 0);
    painter.setClipRect(inside);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (const QTextLine& line : lines) {
        // Trimming removes the separator and the space left at a wrap, which would otherwise push
        // the line off centre.
        const QString part = shown.mid(line.textStart(), line.textLength()).trimmed();
        painter.drawText(QRect(inside.left(), y, inside.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter, part);
        y += lineHeight;
        if (y >= inside.bottom())
            break;
    }
}

} // namespace orvel
