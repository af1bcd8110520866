#include "RyWinLib/ui/RyLogo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <cmath>
#include <numbers>

namespace orvel {
namespace {

// The letter cell's proportions: a cell of 490 by 624 units holds the R with a character box of
// 650 by 800 units on a baseline 60 units up, and the smaller Y with a box of 365 by 470 units on
// a baseline 220 units up.
constexpr int kCellWidth = 490;
constexpr int kCellHeight = 624;
constexpr int kROffsetX = -15;
constexpr int kRBaseline = 60;
constexpr int kRBoxWidth = 650;
constexpr int kRBoxHeight = 800;
constexpr int kYOffsetX = 145;
constexpr int kYBaseline = 220;
constexpr int kYBoxWidth = 365;
constexpr int kYBoxHeight = 470;
/// The turn's slight drift to the right, per 1024 of the cell width.
constexpr int kDrift = 100;
constexpr int kDriftBase = 1024;
/// The depth of the letters, as a part of the cell width.
constexpr int kDepthDivisor = 7;
/// The glyphs are taken at this em size and scaled to their character boxes.
constexpr int kGlyphEm = 1000;
constexpr int kFrameWidth = 3;
constexpr int kCellMargin = 8;
/// The shading of the box: the background darkened to 75 %.
constexpr int kShadePercent = 75;

QColor scaled(const QColor& colour, int percent) {
    return QColor(std::min(255, colour.red() * percent / 100),
                  std::min(255, colour.green() * percent / 100),
                  std::min(255, colour.blue() * percent / 100));
}

const QPainterPath& glyph(QChar letter) {
    static const auto make = [](QChar c) {
        QFont font(QStringLiteral("Tms Rmn"));
        font.setStyleHint(QFont::Serif, QFont::PreferOutline);
        font.setFamilies({QStringLiteral("Tms Rmn"), QStringLiteral("Times New Roman"),
                          QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        font.setPixelSize(kGlyphEm);
        QPainterPath path;
        path.addText(QPointF(0, 0), font, QString(c));
        return path;
    };
    static const QPainterPath r = make(QLatin1Char('R'));
    static const QPainterPath y = make(QLatin1Char('Y'));
    return letter == QLatin1Char('R') ? r : y;
}

/// One letter with its character box (width negative: mirrored) at a baseline point.
QPainterPath placed(QChar letter, int x, int baseline, int boxWidth, int boxHeight) {
    QTransform transform;
    transform.translate(x, baseline);
    transform.scale(static_cast<qreal>(boxWidth) / kGlyphEm,
                    static_cast<qreal>(boxHeight) / kGlyphEm);
    return transform.map(glyph(letter));
}

} // namespace

RyLogo::RyLogo(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize RyLogo::sizeHint() const {
    return {112, 132};
}

QPixmap RyLogo::drawFrame(int degrees) const {
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    const QRect area(QPoint(0, 0), size());
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The framed box: light above and left, the shade below and right, a soft fall of light
    // inside.
    const QColor background = palette().color(QPalette::Window);
    const QColor shade = scaled(background, kShadePercent);
    painter.fillRect(area, background);
    QLinearGradient fall(area.topLeft(), area.bottomRight());
    fall.setColorAt(0, background.lighter(108));
    fall.setColorAt(1, shade);
    const QRect box = area.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    painter.fillRect(box, fall);
    for (int i = 0; i < kFrameWidth; ++i) {
        const QRect edge = area.adjusted(i, i, -i - 1, -i - 1);
        painter.setPen(background.lighter(130));
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(scaled(shade, kShadePercent));
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    }

    // The letter cell, as large as the box allows in its proportions.
    const QRect inner = box.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
    const int h = std::max(1, std::min(inner.height(), inner.width() * kCellHeight / kCellWidth));
    const int cellWidth = h * kCellWidth / kCellHeight;
    const double radians = degrees * std::numbers::pi / 180.0;
    int w = static_cast<int>(cellWidth * std::cos(radians));
    if (w == 0)
        w = std::cos(radians) < 0 ? -1 : 1;
    const int e = w * kDrift / kDriftBase;
    const int x = inner.center().x();
    const int bottom = inner.center().y() + h / 2;
    const int depth = static_cast<int>(cellWidth / kDepthDivisor * std::sin(radians));

    const QPainterPath pair = placed(QLatin1Char('R'), x + kROffsetX * w / kCellWidth + e - w / 2,
                                     bottom - kRBaseline * h / kCellHeight,
                                     kRBoxWidth * w / kCellWidth, kRBoxHeight * h / kCellHeight) +
                              placed(QLatin1Char('Y'), x + kYOffsetX * w / kCellWidth + e - w / 2,
                                     bottom - kYBaseline * h / kCellHeight,
                                     kYBoxWidth * w / kCellWidth, kYBoxHeight * h / kCellHeight);
    // The depth: the pair at the start in the back colour, at every step between in the side
    // colour, and at the end in the face colour.
    const QColor back(0, 28, 70);
    const QColor side(0, 52, 112);
    const QColor face(20, 96, 180);
    painter.setPen(Qt::NoPen);
    const int start = -depth / 2;
    const int end = start + depth;
    const int step = end >= start ? 1 : -1;
    for (int offset = start;; offset += step) {
        const QColor& colour = offset == end ? face : offset == start ? back : side;
        painter.fillPath(pair.translated(offset, 0), colour);
        if (offset == end)
            break;
    }
    return pixmap;
}

void RyLogo::drawFrames() {
    frames_.clear();
    for (int i = 0; i < kFrameCount; ++i)
        frames_.push_back(drawFrame(i * kDegreesPerFrame));
}

void RyLogo::paintEvent(QPaintEvent*) {
    if (frames_.empty() || frames_.front().deviceIndependentSize().toSize() != size())
        drawFrames();
    QPainter painter(this);
    painter.drawPixmap(0, 0, frames_[static_cast<std::size_t>(frame_)]);
}

void RyLogo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frames_.clear();
}

void RyLogo::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        frames_.clear();
}

void RyLogo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start(kFrameMs, this);
}

void RyLogo::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void RyLogo::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    frame_ = (frame_ + 1) % kFrameCount;
    update();
}

} // namespace orvel
