/*
 * Draws a notebook from a geometry that was worked out beforehand, taking texts, page states, font
 * and colours from the notebook. RyPaintNotebook builds a painter object for a single paint and
 * runs it. The layers go on from back to front: desk, back pages, page, binding, tabs, then the
 * status line with its page buttons; each may cover what came before, so the order matters. The
 * tabbed form takes the same path, but its page has a raised edge, it has no binding and its tabs
 * are rounded.
 */
#include "RyWinLib/ui/RyNotebookPaint.h"

#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace orvel {
namespace {

// Distance from one spiral loop to the next, in the painter's units.
constexpr int kSpiralPitch = 11;

/// The tab's outline: square, or with the corners on its outer side rounded or cut off.
QPainterPath tabShape(const QRect& rect, RySide outward, std::uint32_t style) {
    QPainterPath square;
    square.addRect(QRectF(rect));
    if (!(style & (BKS_ROUNDEDTABS | BKS_POLYGONTABS)))
        return square;
    // A third of the shorter side, but at least 2: a 60 by 20 tab gets corners of 6, a 12 by 5 tab
    // gets 2 instead of 1.
    const int depth = std::max(2, std::min(rect.width(), rect.height()) / 3);
    // The shape is made for a rectangle that reaches past the inner side, so that only the outer
    // corners keep their form once it is cut back to the tab.
    QRectF wide = rect;
    // With a depth of 6 and a tab starting at x = 10 that faces right, the wide shape starts at 4.
    // Its left corners end at 10, so the cut below removes them whole and the inner edge stays
    // straight.
    switch (outward) {
    case RySide::Right:
        wide.setLeft(wide.left() - depth);
        break;
    case RySide::Left:
        wide.setRight(wide.right() + depth);
        break;
    case RySide::Bottom:
        wide.setTop(wide.top() - depth);
        break;
    case RySide::Top:
        wide.setBottom(wide.bottom() + depth);
        break;
    }
    QPainterPath shape;
    // Rounded wins if both style bits are set.
    if (style & BKS_ROUNDEDTABS) {
        shape.addRoundedRect(wide, depth, depth);
    } else {
        const qreal d = depth;
        // An octagon: each corner of the wide rectangle is replaced by a slanted edge that starts
        // d away from it on both sides.
        shape.addPolygon(QPolygonF({{wide.left() + d, wide.top()},
                                    {wide.right() - d, wide.top()},
                                    {wide.right(), wide.top() + d},
                                    {wide.right(), wide.bottom() - d},
                                    {wide.right() - d, wide.bottom()},
                                    {wide.left() + d, wide.bottom()},
                                    {wide.left(), wide.bottom() - d},
                                    {wide.left(), wide.top() + d}}));
        // addPolygon leaves the path open; without this the last edge would have no outline.
        shape.closeSubpath();
    }
    return shape.intersected(square);
}

// Gives the horizontal part alone; the caller adds the vertical centring. Centre wins over right,
// and left applies when neither bit is set.
Qt::Alignment tabTextAlignment(std::uint32_t style) {
    if (style & BKS_TABTEXTCENTER)
        return Qt::AlignHCenter;
    if (style & BKS_TABTEXTRIGHT)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Same precedence as for the tabs, but with the status line's own style bits.
Qt::Alignment statusAlignment(std::uint32_t style) {
    if (style & BKS_STATUSTEXTCENTER)
        return Qt::AlignHCenter;
    if (style & BKS_STATUSTEXTRIGHT)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

/// The notebook's colours, from its palette.
struct Colours {
    // darker(112) divides the brightness by 1.12 and lighter(106) multiplies it by 1.06, so the
    // desk falls slightly behind the page and the back pages stand out from it, whatever the
    // palette.
    explicit Colours(const QPalette& palette)
        : desk(palette.color(QPalette::Window).darker(112))
        , page(palette.color(QPalette::Window))
        , sheet(palette.color(QPalette::Window).lighter(106))
        , tab(palette.color(QPalette::Button).darker(118))
        , line(palette.color(QPalette::Dark))
        , light(palette.color(QPalette::Light))
        , shadow(palette.color(QPalette::Shadow)) {}

    QColor desk;
    QColor page;
    QColor sheet;
    QColor tab;
    QColor line;
    QColor light;
    QColor shadow;
};

/// One paint of a notebook: what it draws with and where its parts lie.
class NotebookPainter {
public:
    NotebookPainter(QPainter& painter, const RyNotebook& notebook,
                    const RyNotebookGeometry& geometry)
        : painter_(painter)
        , notebook_(notebook)
        , geometry_(geometry)
        , colours_(notebook.palette()) {}

    // Smoothing is on for outlines, curves and slants, and off again before the status line and
    // its buttons.
    void paint() const {
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.fillRect(notebook_.rect(), colours_.desk);
        paintSheets();
        paintBinding();
        paintTabs();
        painter_.setRenderHint(QPainter::Antialiasing, false);
        paintStatusLine();
    }

private:
    void paintSheets() const;
    void paintBinding() const;
    void paintTabs() const;
    void paintStatusLine() const;
    void paintButton(const QRect& rect, QStyle::PrimitiveElement arrow, bool enabled) const;

    // Painter, notebook and geometry are held by reference and must outlive this object; the
    // colours are worked out once and kept by value.
    QPainter& painter_;
    const RyNotebook& notebook_;
    const RyNotebookGeometry& geometry_;
    const Colours colours_;
};

void NotebookPainter::paintSheets() const {
    // Back pages, the furthest first, then the page itself.
    painter_.setPen(QPen(colours_.line, 1));
    painter_.setBrush(colours_.sheet);
    // A pen one unit wide lies centred on its path. Moving the path in by half a unit keeps the
    // line sharp under antialiasing and inside the rectangle: for a width of 100 from 0, it runs
    // from 0.5 to 99.5.
    for (const RyLayoutRect& back : geometry_.backPages)
        painter_.drawRect(QRectF(RyToQRect(back)).adjusted(0.5, 0.5, -0.5, -0.5));
    painter_.setBrush(colours_.page);
    const QRect page = RyToQRect(geometry_.page);
    if (!geometry_.tabbed) {
        painter_.drawRect(QRectF(page).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // The tabbed dialog's page stands out of its window.
    painter_.setPen(Qt::NoPen);
    // Without a pen this fills the area alone; the four edges follow in two colours, light at the
    // top and left, shadow at the bottom and right.
    painter_.drawRect(page);
    painter_.setPen(QPen(colours_.light, 1));
    painter_.drawLine(page.topLeft(), page.topRight());
    painter_.drawLine(page.topLeft(), page.bottomLeft());
    painter_.setPen(QPen(colours_.shadow, 1));
    // Drawn after the light edges, so the corners they share end up in the shadow colour.
    painter_.drawLine(page.bottomLeft(), page.bottomRight());
    painter_.drawLine(page.topRight(), page.bottomRight());
}

void NotebookPainter::paintBinding() const {
    const RyNotebookGeometry& g = geometry_;
    // The tabbed form has no binding, and an invalid rectangle means there is none to draw.
    if (g.tabbed || !g.bindingRect.isValid())
        return;
    const QRect bindingRect = RyToQRect(g.bindingRect);
    const QRect page = RyToQRect(g.page);
    if (!(notebook_.notebookStyle() & BKS_SPIRALBIND)) {
        // A solid spine with a highlight along its middle.
        painter_.setPen(QPen(colours_.shadow, 1));
        painter_.setBrush(colours_.line);
        painter_.drawRect(QRectF(bindingRect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter_.setPen(QPen(colours_.light, 1));
        const QRect spine = bindingRect.adjusted(2, 2, -2, -2);
        // A binding at the left or right runs from top to bottom, so its highlight does too.
        if (RySideways(g.binding))
            painter_.drawLine(spine.center().x(), spine.top(), spine.center().x(), spine.bottom());
        else
            painter_.drawLine(spine.left(), spine.center().y(), spine.right(), spine.center().y());
        return;
    }
    // A spiral: wire loops through holes along the page's edge.
    const bool vertical = RySideways(g.binding);
    const int length = vertical ? bindingRect.height() : bindingRect.width();
    const qreal reach = kNotebookSpiralWidth + 2;
    // Loops sit at 5, 16, 27 and so on. The extra 4 keeps the last one clear of the end: with a
    // length of 40 the loop at 38 is left out, as it would stick out.
    for (int offset = kSpiralPitch / 2; offset + 4 < length; offset += kSpiralPitch) {
        QPointF hole;
        QRectF loop;
        if (vertical) {
            const qreal y = bindingRect.top() + offset;
            // Holes lie 4 units inside the page edge that faces the binding.
            const qreal x = g.binding == RySide::Left ? page.left() + 4.0 : page.right() - 4.0;
            hole = {x, y};
            // The loop reaches 2 units past the hole into the page and spends the rest of its
            // length outward across the binding. Left and right, like top and bottom below, are
            // mirror images.
            loop = QRectF(g.binding == RySide::Left ? x - reach + 2 : x - 2, y - 3, reach, 6);
        } else {
            const qreal x = bindingRect.left() + offset;
            const qreal y = g.binding == RySide::Top ? page.top() + 4.0 : page.bottom() - 4.0;
            hole = {x, y};
            loop = QRectF(x - 3, g.binding == RySide::Top ? y - reach + 2 : y - 2, 6, reach);
        }
        // Hole first, then the thick dark wire over it, then a thin light line inside the wire
        // that makes it look round.
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(colours_.desk.darker(130));
        painter_.drawEllipse(hole, 2.2, 2.2);
        painter_.setBrush(Qt::NoBrush);
        painter_.setPen(QPen(colours_.shadow, 2.2));
        painter_.drawRoundedRect(loop, 3, 3);
        painter_.setPen(QPen(colours_.light, 0.8));
        painter_.drawRoundedRect(loop.adjusted(1, 1, -1, -1), 2, 2);
    }
}

void NotebookPainter::paintTabs() const {
    const RyNotebookGeometry& g = geometry_;
    const Qt::Alignment textAlign = tabTextAlignment(notebook_.notebookStyle()) | Qt::AlignVCenter;
    const std::uint32_t shapeStyle = g.tabbed ? BKS_ROUNDEDTABS : notebook_.notebookStyle();
    // The active colours serve for an enabled notebook even while its window is in the background,
    // so the tab texts do not change with the window's activation.
    const QColor text = notebook_.palette().color(
        notebook_.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter_.setFont(notebook_.font());
    for (const RyNotebookGeometry::Tab& tab : g.tabs) {
        // A copy, since the tabbed form may shorten it: setTop moves the top edge alone, so the
        // tab still meets the page at its bottom.
        QRect rect = RyToQRect(tab.rect);
        // In the tabbed dialog the chosen tab stands higher than the others.
        if (g.tabbed && tab.major && !tab.selected)
            rect.setTop(rect.top() + kNotebookTabbedRise);
        painter_.setPen(
            QPen(tab.selected ? colours_.shadow : colours_.line, tab.selected ? 1.5 : 1));
        // The chosen tab has the page's colour, so the two look like one piece.
        painter_.setBrush(tab.selected ? colours_.page : colours_.tab);
        painter_.drawPath(tabShape(rect, tab.outward, shapeStyle));
        if (g.tabbed && tab.major && tab.selected) {
            // The chosen tab opens into the page.
            painter_.setPen(QPen(colours_.page, 2));
            // Runs just below the tab and covers the page's light top edge there. It stays one
            // unit inside each side so that the tab's side lines remain, and it must come after
            // both the page and the tab outline.
            painter_.drawLine(rect.left() + 1, rect.bottom() + 1, rect.right() - 1,
                              rect.bottom() + 1);
        }
        painter_.setPen(text);
        // TextShowMnemonic underlines the character after an ampersand instead of printing the
        // ampersand.
        painter_.drawText(notebook_.tabTextRect(tab.page),
                          static_cast<int>(textAlign) | Qt::TextShowMnemonic,
                          RyMnemonicText(QString::fromStdString(notebook_.tabText(tab.page))));
        // In the tabbed form a chosen minor tab gets no focus frame; otherwise a chosen major and
        // a chosen minor tab can both have one.
        if (tab.selected && notebook_.hasFocus() && (tab.major || !g.tabbed)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(&notebook_);
            focus.rect = rect.adjusted(2, 2, -2, -2);
            notebook_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter_,
                                             &notebook_);
        }
    }
    for (const RyNotebookGeometry::TabScroll& scroll : g.tabScrolls) {
        // Arrows point left or right when along is set, otherwise up or down. A scroll entry whose
        // page is 0 is drawn as disabled.
        const QStyle::PrimitiveElement arrow =
            scroll.along
                ? (scroll.forward ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowLeft)
                : (scroll.forward ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp);
        paintButton(RyToQRect(scroll.rect), arrow, scroll.page != 0);
    }
}

void NotebookPainter::paintStatusLine() const {
    const RyNotebookGeometry& g = geometry_;
    const std::uint32_t top = notebook_.topPage();
    const std::string& message = notebook_.statusMessage();
    // A status message takes the place of the page's own text and shows even if the page has no
    // status text switched on. With no top page neither is drawn, but the two buttons still are.
    if (top && (!message.empty() || (notebook_.pageStyle(top) & BKA_STATUSTEXTON))) {
        painter_.setPen(notebook_.palette().color(QPalette::WindowText));
        painter_.setFont(notebook_.font());
        const std::string text = message.empty() ? notebook_.statusText(top) : message;
        // Text too long for the line is cut at its right end and closed with an ellipsis.
        const QString status = notebook_.fontMetrics().elidedText(
            QString::fromStdString(text), Qt::ElideRight, g.statusText.width());
        painter_.drawText(RyToQRect(g.statusText),
                          static_cast<int>(statusAlignment(notebook_.notebookStyle())) |
                              Qt::AlignVCenter,
                          status);
    }
    // Each button looks enabled just when the top page has a neighbour in its direction.
    paintButton(RyToQRect(g.previousButton), QStyle::PE_IndicatorArrowLeft,
                notebook_.queryPageId(top, BKA_PREV) != 0);
    paintButton(RyToQRect(g.nextButton), QStyle::PE_IndicatorArrowRight,
                notebook_.queryPageId(top, BKA_NEXT) != 0);
}

void NotebookPainter::paintButton(const QRect& rect, QStyle::PrimitiveElement arrow,
                                  bool enabled) const {
    // The state comes from the notebook and the enabled flag can only be taken away, so in a
    // disabled notebook the button looks disabled even when enabled is true.
    QStyleOptionButton button;
    button.initFrom(&notebook_);
    button.rect = rect;
    if (!enabled)
        button.state &= ~QStyle::State_Enabled;
    notebook_.style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter_, &notebook_);
    QStyleOption indicator;
    indicator.initFrom(&notebook_);
    // The arrow is inset by 3 on each side: a 20 by 20 button leaves 14 by 14 for it.
    indicator.rect = rect.adjusted(3, 3, -3, -3);
    if (!enabled)
        indicator.state &= ~QStyle::State_Enabled;
    notebook_.style()->drawPrimitive(arrow, &indicator, &painter_, &notebook_);
}

} // namespace

void RyPaintNotebook(QPainter& painter, const RyNotebook& notebook,
                     const RyNotebookGeometry& geometry) {
    // The painter's pen, brush, font and antialiasing are not restored; a caller that draws on
    // afterwards must set its own.
    NotebookPainter(painter, notebook, geometry).paint();
}

} // namespace orvel
