#include "RyWinLib/ui/RyNotebook.h"

#include "RyWinLib/RyApiError.h"
#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

enum class Side : std::uint8_t { Left, Top, Right, Bottom };

// The drawing's proportions, in pixels.
constexpr int kBackPageCount = 3;
constexpr int kBackPageStep = 3;
constexpr int kBackPageDepth = kBackPageCount * kBackPageStep;
constexpr int kSpiralWidth = 18;
constexpr int kSolidWidth = 8;
constexpr int kSpiralPitch = 11;
/// The strip along a spiral binding that its holes take from the page.
constexpr int kSpiralHoleMargin = 6;
constexpr int kPageInset = 6;
constexpr int kTabGap = 2;
constexpr int kTabbedRise = 3;
constexpr int kOuterMargin = 2;
/// A size large enough for every decoration, to measure what the decorations take.
constexpr QSize kMeasureSize(4000, 3000);
/// Tab texts are measured up to this many bytes.
constexpr std::size_t kTabTextLimit = 100;
constexpr const char* kKeyActionName = "RyNotebookKey";

/// Page ids are unique in the program's life, so a stale id never names another page.
std::uint32_t nextPageId = 0x100;

bool sideways(Side side) {
    return side == Side::Left || side == Side::Right;
}

Side opposite(Side side) {
    switch (side) {
    case Side::Left:
        return Side::Right;
    case Side::Right:
        return Side::Left;
    case Side::Top:
        return Side::Bottom;
    case Side::Bottom:
        return Side::Top;
    }
    return Side::Left;
}

/// The two edges of the page that the back pages show at.
struct Corner {
    Side vertical;
    Side horizontal;
};

Corner backPageCorner(std::uint32_t style) {
    if (style & BKS_BACKPAGESBR)
        return {Side::Right, Side::Bottom};
    if (style & BKS_BACKPAGESBL)
        return {Side::Left, Side::Bottom};
    if (style & BKS_BACKPAGESTR)
        return {Side::Right, Side::Top};
    if (style & BKS_BACKPAGESTL)
        return {Side::Left, Side::Top};
    return {Side::Right, Side::Bottom};
}

Side majorSide(std::uint32_t style) {
    if (style & BKS_MAJORTABRIGHT)
        return Side::Right;
    if (style & BKS_MAJORTABLEFT)
        return Side::Left;
    if (style & BKS_MAJORTABTOP)
        return Side::Top;
    if (style & BKS_MAJORTABBOTTOM)
        return Side::Bottom;
    // Without a choice the tabs go where the back pages allow them.
    if (style & BKS_BACKPAGESTL)
        return Side::Left;
    if (style & BKS_BACKPAGESBL)
        return Side::Bottom;
    return Side::Right;
}

/// The minor tabs stand on the other edge of the back pages.
Side minorSide(std::uint32_t style) {
    const Corner corner = backPageCorner(style);
    return sideways(majorSide(style)) ? corner.horizontal : corner.vertical;
}

/// Takes a strip of the given thickness off one side of rect and returns it.
QRect cut(QRect& rect, Side side, int thickness) {
    thickness = std::clamp(thickness, 0, sideways(side) ? rect.width() : rect.height());
    QRect strip = rect;
    switch (side) {
    case Side::Left:
        strip.setWidth(thickness);
        rect.setLeft(rect.left() + thickness);
        break;
    case Side::Right:
        strip.setLeft(rect.right() - thickness + 1);
        rect.setRight(rect.right() - thickness);
        break;
    case Side::Top:
        strip.setHeight(thickness);
        rect.setTop(rect.top() + thickness);
        break;
    case Side::Bottom:
        strip.setTop(rect.bottom() - thickness + 1);
        rect.setBottom(rect.bottom() - thickness);
        break;
    }
    return strip;
}

/// The tab's outline: square, or with the corners on its outer side rounded or cut off.
QPainterPath tabShape(const QRect& rect, Side outward, std::uint32_t style) {
    QPainterPath square;
    square.addRect(QRectF(rect));
    if (!(style & (BKS_ROUNDEDTABS | BKS_POLYGONTABS)))
        return square;
    const int depth = std::max(2, std::min(rect.width(), rect.height()) / 3);
    // The shape is made for a rectangle that reaches past the inner side, so that only the outer
    // corners keep their form once it is cut back to the tab.
    QRectF wide = rect;
    switch (outward) {
    case Side::Right:
        wide.setLeft(wide.left() - depth);
        break;
    case Side::Left:
        wide.setRight(wide.right() + depth);
        break;
    case Side::Bottom:
        wide.setTop(wide.top() - depth);
        break;
    case Side::Top:
        wide.setBottom(wide.bottom() + depth);
        break;
    }
    QPainterPath shape;
    if (style & BKS_ROUNDEDTABS) {
        shape.addRoundedRect(wide, depth, depth);
    } else {
        const qreal d = depth;
        shape.addPolygon(QPolygonF({{wide.left() + d, wide.top()},
                                    {wide.right() - d, wide.top()},
                                    {wide.right(), wide.top() + d},
                                    {wide.right(), wide.bottom() - d},
                                    {wide.right() - d, wide.bottom()},
                                    {wide.left() + d, wide.bottom()},
                                    {wide.left(), wide.bottom() - d},
                                    {wide.left(), wide.top() + d}}));
        shape.closeSubpath();
    }
    return shape.intersected(square);
}

/// The text with its mnemonic as Qt draws it: "~" marks the letter, "&" stands for itself.
QString mnemonicText(const std::string& text) {
    QString result;
    for (const QChar c : QString::fromStdString(text)) {
        if (c == QLatin1Char('&'))
            result += QStringLiteral("&&");
        else if (c == QLatin1Char('~'))
            result += QLatin1Char('&');
        else
            result += c;
    }
    return result;
}

QChar mnemonicOf(const std::string& text) {
    const QString display = QString::fromStdString(text);
    const qsizetype at = display.indexOf(QLatin1Char('~'));
    return at >= 0 && at + 1 < display.size() ? display[at + 1].toLower() : QChar();
}

Qt::Alignment tabTextAlignment(std::uint32_t style) {
    if (style & BKS_TABTEXTCENTER)
        return Qt::AlignHCenter;
    if (style & BKS_TABTEXTRIGHT)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

Qt::Alignment statusAlignment(std::uint32_t style) {
    if (style & BKS_STATUSTEXTCENTER)
        return Qt::AlignHCenter;
    if (style & BKS_STATUSTEXTRIGHT)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

std::string limited(const std::string& text) {
    return text.substr(0, std::min(text.size(), kTabTextLimit));
}

std::string formatted(const char* pattern, unsigned long value) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

QWidget* firstFocusable(QWidget* dialog) {
    for (QWidget* widget = dialog->nextInFocusChain(); widget && widget != dialog;
         widget = widget->nextInFocusChain()) {
        if (!dialog->isAncestorOf(widget))
            break;
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(dialog))
            return widget;
    }
    return dialog;
}

} // namespace

struct RyNotebook::Geometry {
    struct Tab {
        QRect rect;
        std::uint32_t page;
        bool major;
        bool selected;
        Side outward;
    };
    bool tabbed = false;
    Corner corner{Side::Right, Side::Bottom};
    Side major = Side::Right;
    Side minor = Side::Bottom;
    Side binding = Side::Left;
    QRect bindingRect;
    QRect page;
    QRect window;
    QRect status;
    QRect statusText;
    QRect previousButton;
    QRect nextButton;
    std::vector<QRect> backPages; ///< back to front
    std::vector<Tab> tabs;
    /// The buttons that turn to a tab out of view, before and after the tabs shown.
    struct TabScroll {
        QRect rect;
        std::uint32_t page; ///< 0 when nothing lies that way
        bool forward;
        bool along;
    };
    std::vector<TabScroll> tabScrolls;
};

int RyTabWidth(std::uint32_t style, bool majorTabs, int widestText, int e) {
    if (widestText == 0)
        return 0;
    const bool sideTabs = (style & (BKS_MAJORTABRIGHT | BKS_MAJORTABLEFT)) != 0;
    const bool edgeTabs = (style & (BKS_MAJORTABTOP | BKS_MAJORTABBOTTOM)) != 0;
    if (majorTabs ? sideTabs : edgeTabs) {
        if (style & BKS_ROUNDEDTABS)
            return static_cast<int>(e * 1.5 + widestText);
        if (style & BKS_POLYGONTABS)
            return widestText * 150 / 121 + e;
    }
    return widestText + e;
}

int RyTabHeight(const QFont& font) {
    const QFontMetrics metrics(font);
    const int em = QFontInfo(font).pixelSize();
    const int internalLeading = std::max(0, metrics.height() - em);
    return internalLeading + em + metrics.xHeight();
}

QString RyTabDisplayText(const std::string& text) {
    QString display = QString::fromStdString(text);
    display.remove(QLatin1Char('~'));
    return display;
}

RyNotebook::RyNotebook(QWidget* owner, std::uint32_t style)
    : QWidget(owner)
    , style_(style)
    , owner_(owner)
    , geometry_(std::make_unique<Geometry>()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (owner) {
        // The window created just before lies below it: Tab goes there. Nothing lies above a
        // new window.
        const QList<QWidget*> siblings = owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const qsizetype at = siblings.indexOf(this);
        if (at > 0)
            next_ = siblings[at - 1];
        if (at >= 0 && at + 1 < siblings.size())
            previous_ = siblings[at + 1];
        owner->installEventFilter(this);
    }
    relayout();
}

RyNotebook::~RyNotebook() = default;

std::uint32_t RyNotebook::windowStyle() const {
    return (style_ & ~WS_VISIBLE) | (isHidden() ? 0 : WS_VISIBLE);
}

RyNotebookOwner* RyNotebook::owner() const {
    return dynamic_cast<RyNotebookOwner*>(owner_.data());
}

std::vector<RyNotebook::Page>::iterator RyNotebook::find(std::uint32_t page) {
    return std::find_if(pages_.begin(), pages_.end(),
                        [page](const Page& p) { return p.id == page; });
}

std::vector<RyNotebook::Page>::const_iterator RyNotebook::find(std::uint32_t page) const {
    return std::find_if(pages_.begin(), pages_.end(),
                        [page](const Page& p) { return p.id == page; });
}

const RyNotebook::Page* RyNotebook::topPageData() const {
    const auto it = find(top_);
    return it == pages_.end() ? nullptr : &*it;
}

std::vector<std::uint32_t> RyNotebook::pageIds() const {
    std::vector<std::uint32_t> ids;
    for (const Page& page : pages_)
        ids.push_back(page.id);
    return ids;
}

std::uint32_t RyNotebook::insertPage(std::uint32_t relativePage, std::uint32_t pageStyle,
                                     std::uint32_t order) {
    auto at = pages_.end();
    if (order & BKA_FIRST) {
        at = pages_.begin();
    } else if (order & (BKA_NEXT | BKA_PREV)) {
        at = find(relativePage);
        if (at == pages_.end()) {
            lastError_ = PMERR_PARAMETER_OUT_OF_RANGE;
            return 0;
        }
        if (order & BKA_NEXT)
            ++at;
    }
    const std::uint32_t id = nextPageId++;
    pages_.insert(at, Page{id, pageStyle, {}, {}, nullptr});
    const bool first = top_ == 0;
    if (first)
        top_ = id;
    postRelayout();
    updateGeometry();
    if (first) {
        if (RyNotebookOwner* o = owner())
            o->notebookPageSelected(*this, 0, id);
    }
    return id;
}

bool RyNotebook::deletePage(std::uint32_t page, std::uint32_t how) {
    std::size_t from = 0;
    std::size_t to = pages_.size();
    if (!(how & BKA_ALL)) {
        const auto it = find(page);
        if (it == pages_.end())
            return false;
        from = static_cast<std::size_t>(it - pages_.begin());
        to = from + 1;
        if (how & BKA_TAB) {
            while (to < pages_.size() && !(pages_[to].style & (BKA_MAJOR | BKA_MINOR)))
                ++to;
        }
    }
    const auto topAt = find(top_);
    const auto topIndex = static_cast<std::size_t>(topAt - pages_.begin());
    const bool topGoes = topAt != pages_.end() && topIndex >= from && topIndex < to;
    std::uint32_t newTop = top_;
    if (topGoes)
        newTop = to < pages_.size() ? pages_[to].id : (from > 0 ? pages_[from - 1].id : 0);

    std::vector<QPointer<QWidget>> windows;
    for (std::size_t i = from; i < to; ++i)
        windows.push_back(pages_[i].window);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(from),
                 pages_.begin() + static_cast<std::ptrdiff_t>(to));
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    top_ = newTop;
    postRelayout();
    updateGeometry();
    if (topGoes && newTop) {
        if (RyNotebookOwner* o = owner())
            o->notebookPageSelected(*this, 0, newTop);
    }
    return true;
}

void RyNotebook::select(std::uint32_t page) {
    if (page == top_)
        return;
    const std::uint32_t old = top_;
    if (RyNotebookOwner* o = owner())
        o->notebookPageSelectionPending(*this, old, page);
    if (find(page) == pages_.end())
        return;
    top_ = page;
    // The result belonged to the page that was on top.
    statusMessage_.clear();
    updateGeometry();
    if (RyNotebookOwner* o = owner())
        o->notebookPageSelected(*this, old, page);
}

bool RyNotebook::turnToPage(std::uint32_t page) {
    if (find(page) == pages_.end())
        return false;
    select(page);
    const QPointer<RyNotebook> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->focusPage();
        },
        Qt::QueuedConnection);
    return true;
}

void RyNotebook::focusPage() {
    const Page* top = topPageData();
    QWidget* dialog = top ? RyPageWindow(this, top->id) : nullptr;
    if (dialog && dialog->isVisible())
        firstFocusable(dialog)->setFocus(Qt::OtherFocusReason);
}

std::uint32_t RyNotebook::queryPageId(std::uint32_t page, std::uint32_t order) const {
    const std::uint32_t kinds = order & (BKA_MAJOR | BKA_MINOR);
    auto matches = [kinds](const Page& p) { return kinds == 0 || (p.style & kinds) != 0; };
    if (order & BKA_TOP)
        return top_;
    if (order & BKA_FIRST) {
        const auto it = std::find_if(pages_.begin(), pages_.end(), matches);
        return it == pages_.end() ? 0 : it->id;
    }
    if (order & BKA_LAST) {
        const auto it = std::find_if(pages_.rbegin(), pages_.rend(), matches);
        return it == pages_.rend() ? 0 : it->id;
    }
    const auto at = find(page);
    if (at == pages_.end())
        return 0;
    if (order & BKA_NEXT) {
        const auto it = std::find_if(at + 1, pages_.end(), matches);
        return it == pages_.end() ? 0 : it->id;
    }
    if (order & BKA_PREV) {
        const auto before = std::make_reverse_iterator(at);
        const auto it = std::find_if(before, pages_.rend(), matches);
        return it == pages_.rend() ? 0 : it->id;
    }
    return 0;
}

QWidget* RyNotebook::pageWindow(std::uint32_t page) const {
    const auto it = find(page);
    return it == pages_.end() ? nullptr : it->window.data();
}

bool RyNotebook::setPageWindow(std::uint32_t page, QWidget* window) {
    const auto it = find(page);
    if (it == pages_.end())
        return false;
    it->window = window;
    if (window) {
        if (window->parentWidget() != this)
            window->setParent(this);
        window->hide();
    }
    placePageWindow();
    return true;
}

std::string RyNotebook::tabText(std::uint32_t page) const {
    const auto it = find(page);
    return it == pages_.end() ? std::string() : it->tabText;
}

bool RyNotebook::setTabText(std::uint32_t page, const std::string& text) {
    const auto it = find(page);
    if (it == pages_.end())
        return false;
    it->tabText = text;
    postRelayout();
    updateGeometry();
    return true;
}

std::string RyNotebook::statusText(std::uint32_t page) const {
    const auto it = find(page);
    return it == pages_.end() ? std::string() : it->statusText;
}

bool RyNotebook::setStatusText(std::uint32_t page, const std::string& text) {
    const auto it = find(page);
    if (it == pages_.end())
        return false;
    it->statusText = text;
    update();
    return true;
}

void RyNotebook::showStatusMessage(const std::string& text) {
    statusMessage_ = text;
    update();
}

std::uint32_t RyNotebook::pageStyle(std::uint32_t page) const {
    const auto it = find(page);
    return it == pages_.end() ? 0 : it->style;
}

void RyNotebook::setDimensions(QSize size, std::uint32_t which) {
    QSize* target = which == BKA_MAJORTAB     ? &majorTab_
                    : which == BKA_MINORTAB   ? &minorTab_
                    : which == BKA_PAGEBUTTON ? &pageButton_
                                              : nullptr;
    if (!target || *target == size)
        return;
    const QSize oldPage = pageRect().size();
    *target = size;
    updateGeometry();
    // The page's size follows the tabs: BKN_NEWPAGESIZE.
    if (pageRect().size() != oldPage && !relayoutWaiting_)
        sendRelayout();
}

QSize RyNotebook::dimensions(std::uint32_t which) const {
    switch (which) {
    case BKA_MAJORTAB:
        return majorTab_;
    case BKA_MINORTAB:
        return minorTab_;
    case BKA_PAGEBUTTON:
        return pageButton_;
    default:
        return {};
    }
}

QSize RyNotebook::calcPageRect(QSize size, bool page) const {
    const QSize window = layoutFor(QRect(QPoint(0, 0), kMeasureSize)).window.size();
    const QSize decoration = kMeasureSize - window;
    return page ? (size - decoration).expandedTo(QSize(0, 0)) : size + decoration;
}

QRect RyNotebook::pageRect() const {
    return geometry_->window;
}

QRect RyNotebook::tabRect(std::uint32_t page) const {
    for (const Geometry::Tab& tab : geometry_->tabs) {
        if (tab.page == page)
            return tab.rect;
    }
    return {};
}

std::vector<std::pair<QRect, std::uint32_t>> RyNotebook::tabScrollButtons() const {
    std::vector<std::pair<QRect, std::uint32_t>> buttons;
    for (const Geometry::TabScroll& scroll : geometry_->tabScrolls)
        buttons.emplace_back(scroll.rect, scroll.page);
    return buttons;
}

QRect RyNotebook::previousButtonRect() const {
    return geometry_->previousButton;
}

QRect RyNotebook::nextButtonRect() const {
    return geometry_->nextButton;
}

void RyNotebook::setOwnerMargins(const QMargins& margins) {
    margins_ = margins;
    if (owner_)
        setGeometry(owner_->rect().marginsRemoved(margins_));
}

void RyNotebook::postRelayout() {
    if (relayoutWaiting_)
        return;
    relayoutWaiting_ = true;
    const QPointer<RyNotebook> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->relayoutWaiting_ = false;
            self->relayout();
        },
        Qt::QueuedConnection);
}

void RyNotebook::sendRelayout() {
    relayout();
}

void RyNotebook::relayout() {
    if (layoutRunning_)
        return;
    layoutRunning_ = true;
    ++relayoutCount_;
    const QFontMetrics metrics(font());
    const int h = RyTabHeight(font());
    const int buttonSide = static_cast<int>(h * 0.8);
    setDimensions({buttonSide, buttonSide}, BKA_PAGEBUTTON);

    int widestMajor = 0;
    int widestMinor = 0;
    QSize largestDialog;
    bool anyDialog = false;
    for (const Page& page : pages_) {
        const int width = metrics.horizontalAdvance(RyTabDisplayText(limited(page.tabText)));
        if (page.style & BKA_MAJOR)
            widestMajor = std::max(widestMajor, width);
        if (page.style & BKA_MINOR)
            widestMinor = std::max(widestMinor, width);
        if (auto* holder = qobject_cast<RySecWindow*>(page.window.data())) {
            largestDialog = largestDialog.expandedTo(holder->dialogSize());
            anyDialog = true;
        }
    }
    const int e = metrics.averageCharWidth() + 1;
    if (const int width = RyTabWidth(style_, true, widestMajor, e))
        setDimensions({width, h}, BKA_MAJORTAB);
    if (const int width = RyTabWidth(style_, false, widestMinor, e))
        setDimensions({width, h}, BKA_MINORTAB);
    if (anyDialog)
        largestPageSize_ = calcPageRect(largestDialog, false);
    layoutRunning_ = false;
}

std::pair<std::size_t, std::size_t> RyNotebook::chapter() const {
    const auto topAt = find(top_);
    if (topAt == pages_.end())
        return {0, 0};
    std::size_t start = static_cast<std::size_t>(topAt - pages_.begin());
    while (start > 0 && !(pages_[start].style & BKA_MAJOR))
        --start;
    std::size_t end = start + 1;
    while (end < pages_.size() && !(pages_[end].style & BKA_MAJOR))
        ++end;
    return {start, end};
}

RyNotebook::Geometry RyNotebook::layoutFor(const QRect& area) const {
    Geometry g;
    g.tabbed = (style_ & BKS_TABBEDDIALOG) != 0;
    const QFontMetrics metrics(font());
    const int e = metrics.averageCharWidth() + 1;
    const auto [chapterStart, chapterEnd] = chapter();
    const std::size_t topIndex = static_cast<std::size_t>(find(top_) - pages_.begin());
    QRect rest = area.adjusted(kOuterMargin, kOuterMargin, -kOuterMargin, -kOuterMargin);

    QRect majorStrip;
    QRect minorStrip;
    if (g.tabbed) {
        g.major = Side::Top;
        g.minor = Side::Top;
        majorStrip = cut(rest, Side::Top, majorTab_.height() + kTabbedRise);
        // The row of minor tabs is kept whether the page shown has minor pages or not, so that
        // the pages keep their size while the notebook turns.
        const bool minorTabs = std::any_of(pages_.begin(), pages_.end(),
                                           [](const Page& p) { return p.style & BKA_MINOR; });
        if (minorTabs) {
            QRect inside = rest.adjusted(kPageInset, kPageInset, -kPageInset, 0);
            minorStrip = cut(inside, Side::Top, minorTab_.height());
        }
        g.page = rest;
    } else {
        g.corner = backPageCorner(style_);
        g.major = majorSide(style_);
        g.minor = minorSide(style_);
        g.binding = opposite(g.major);
        majorStrip = cut(rest, g.major, sideways(g.major) ? majorTab_.width() : majorTab_.height());
        minorStrip = cut(rest, g.minor, sideways(g.minor) ? minorTab_.width() : minorTab_.height());
        cut(rest, g.corner.vertical, kBackPageDepth);
        cut(rest, g.corner.horizontal, kBackPageDepth);
        g.bindingRect =
            cut(rest, g.binding, (style_ & BKS_SPIRALBIND) ? kSpiralWidth : kSolidWidth);
        g.page = rest;
        const int dx = g.corner.vertical == Side::Right ? kBackPageStep : -kBackPageStep;
        const int dy = g.corner.horizontal == Side::Bottom ? kBackPageStep : -kBackPageStep;
        for (int i = kBackPageCount; i >= 1; --i)
            g.backPages.push_back(g.page.translated(i * dx, i * dy));
    }

    // The status line along the page's bottom, the page buttons at its end nearest the back
    // pages.
    QRect inner = g.page.adjusted(kPageInset, kPageInset, -kPageInset, -kPageInset);
    if (!g.tabbed && (style_ & BKS_SPIRALBIND))
        cut(inner, g.binding, kSpiralHoleMargin);
    const int statusHeight = std::max(pageButton_.height(), metrics.height()) + 4;
    g.status = QRect(inner.left(), inner.bottom() - statusHeight + 1, inner.width(), statusHeight);
    const int buttonTop = g.status.top() + (statusHeight - pageButton_.height()) / 2;
    const bool buttonsRight = g.tabbed || g.corner.vertical == Side::Right;
    const int buttonsWidth = 2 * pageButton_.width() + kTabGap;
    const int buttonsLeft = buttonsRight ? g.status.right() - buttonsWidth + 1 : g.status.left();
    g.previousButton = QRect(QPoint(buttonsLeft, buttonTop), pageButton_);
    g.nextButton =
        QRect(QPoint(buttonsLeft + pageButton_.width() + kTabGap, buttonTop), pageButton_);
    g.statusText = buttonsRight ? g.status.adjusted(0, 0, -buttonsWidth - e, 0)
                                : g.status.adjusted(buttonsWidth + e, 0, 0, 0);
    const int windowTop = minorStrip.isValid() && g.tabbed ? minorStrip.bottom() + 1 : inner.top();
    g.window = QRect(inner.left(), windowTop, inner.width(), g.status.top() - kTabGap - windowTop);

    // The tabs: all major tabs, and the minor tabs of the top page's major page.
    auto placeTabs = [&](const QRect& strip, Side side, bool major, QSize tabSize) {
        std::vector<std::size_t> indexes;
        for (std::size_t i = major ? 0 : chapterStart; i < (major ? pages_.size() : chapterEnd);
             ++i) {
            if (pages_[i].style & (major ? BKA_MAJOR : BKA_MINOR))
                indexes.push_back(i);
        }
        if (indexes.empty() || !strip.isValid())
            return;
        const bool along = !sideways(side);
        auto lengthOf = [&](std::size_t i) {
            if (g.tabbed)
                return metrics.horizontalAdvance(RyTabDisplayText(pages_[i].tabText)) + 2 * e;
            return along ? tabSize.width() : tabSize.height();
        };
        const int start =
            along ? g.page.left() + (g.tabbed ? 0 : kPageInset) : g.page.top() + kPageInset;
        int end = along ? area.right() - kOuterMargin : g.page.bottom() + kBackPageDepth;
        // Tabs that do not all fit leave room at the end for two buttons that bring the hidden
        // ones into view.
        int total = -kTabGap;
        for (const std::size_t i : indexes)
            total += lengthOf(i) + kTabGap;
        const bool overflow = total > end - start + 1;
        const int arrow = std::min(along ? strip.height() : strip.width(), tabSize.height());
        if (overflow)
            end -= 2 * (arrow + kTabGap);
        // The selected tab must be visible: leading tabs give way when they do not all fit.
        std::size_t selected = indexes.size();
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            if ((major && indexes[k] == chapterStart) || (!major && indexes[k] == topIndex))
                selected = k;
        }
        std::size_t first = 0;
        auto fits = [&](std::size_t from, std::size_t upTo) {
            int position = start;
            for (std::size_t k = from; k <= upTo; ++k)
                position += lengthOf(indexes[k]) + kTabGap;
            return position - kTabGap - 1 <= end;
        };
        if (selected < indexes.size()) {
            while (first < selected && !fits(first, selected))
                ++first;
        }
        int position = start;
        std::size_t last = first;
        for (std::size_t k = first; k < indexes.size(); ++k) {
            const int length = lengthOf(indexes[k]);
            if (position + length - 1 > end)
                break;
            QRect rect;
            if (along)
                rect = QRect(position, strip.top(), length, strip.height());
            else
                rect = QRect(strip.left(), position, strip.width(), length);
            g.tabs.push_back({rect, pages_[indexes[k]].id, major, k == selected, side});
            position += length + kTabGap;
            last = k;
        }
        if (!overflow)
            return;
        const int at = end + kTabGap + 1;
        const std::uint32_t before = first > 0 ? pages_[indexes[first - 1]].id : 0;
        const std::uint32_t after = last + 1 < indexes.size() ? pages_[indexes[last + 1]].id : 0;
        for (int n = 0; n < 2; ++n) {
            const int offset = at + n * (arrow + kTabGap);
            const QRect rect =
                along ? QRect(offset, strip.top() + (strip.height() - arrow) / 2, arrow, arrow)
                      : QRect(strip.left() + (strip.width() - arrow) / 2, offset, arrow, arrow);
            g.tabScrolls.push_back({rect, n == 0 ? before : after, n == 1, along});
        }
    };
    placeTabs(majorStrip, g.major, true, majorTab_);
    placeTabs(minorStrip, g.minor, false, minorTab_);
    return g;
}

void RyNotebook::updateGeometry() {
    *geometry_ = layoutFor(rect());
    placePageWindow();
    update();
}

void RyNotebook::placePageWindow() {
    for (const Page& page : pages_) {
        QWidget* window = page.window.data();
        if (!window)
            continue;
        if (page.id != top_) {
            window->hide();
            continue;
        }
        if (page.style & BKA_AUTOPAGESIZE)
            window->setGeometry(geometry_->window);
        else
            window->move(geometry_->window.topLeft());
        window->show();
        window->raise();
    }
}

void RyNotebook::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize oldPage = geometry_->window.size();
    updateGeometry();
    if (geometry_->window.size() != oldPage && !relayoutWaiting_)
        sendRelayout();
}

void RyNotebook::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sendRelayout();
        updateGeometry();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

void RyNotebook::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void RyNotebook::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool RyNotebook::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        QWidget* target = tab ? next_.data() : backtab ? previous_.data() : nullptr;
        if (target && target->isEnabled() && target->isVisible()) {
            target->setFocus(tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::event(event);
}

void RyNotebook::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
    std::uint32_t target = 0;
    if (plain) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            target = queryPageId(top_, BKA_PREV);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            target = queryPageId(top_, BKA_NEXT);
            break;
        case Qt::Key_Home:
            target = queryPageId(0, BKA_FIRST);
            break;
        case Qt::Key_End:
            target = queryPageId(0, BKA_LAST);
            break;
        default:
            break;
        }
    }
    if (!target && !event->text().isEmpty() && !(event->modifiers() & Qt::ControlModifier)) {
        const QChar typed = event->text().at(0).toLower();
        for (const Geometry::Tab& tab : geometry_->tabs) {
            if (mnemonicOf(tabText(tab.page)) == typed) {
                target = tab.page;
                break;
            }
        }
    }
    if (target) {
        select(target);
        update();
        return;
    }
    event->ignore();
}

void RyNotebook::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    for (const Geometry::Tab& tab : geometry_->tabs) {
        if (tab.rect.contains(at)) {
            turnToPage(tab.page);
            return;
        }
    }
    for (const Geometry::TabScroll& scroll : geometry_->tabScrolls) {
        if (scroll.rect.contains(at)) {
            if (scroll.page)
                turnToPage(scroll.page);
            return;
        }
    }
    if (geometry_->previousButton.contains(at)) {
        if (const std::uint32_t page = queryPageId(top_, BKA_PREV))
            turnToPage(page);
        return;
    }
    if (geometry_->nextButton.contains(at)) {
        if (const std::uint32_t page = queryPageId(top_, BKA_NEXT))
            turnToPage(page);
        return;
    }
    QWidget::mousePressEvent(event);
}

bool RyNotebook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_.data()) {
        if (event->type() == QEvent::Resize)
            setGeometry(owner_->rect().marginsRemoved(margins_));
        else if (event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(
                this,
                [self = QPointer<RyNotebook>(this)] {
                    if (self)
                        self->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

/// The notebook's colours, from its palette.
struct RyNotebook::Colours {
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

void RyNotebook::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const Colours colours(palette());
    painter.fillRect(rect(), colours.desk);
    paintSheets(painter, colours);
    paintBinding(painter, colours);
    paintTabs(painter, colours);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintStatusLine(painter);
}

void RyNotebook::paintSheets(QPainter& painter, const Colours& colours) const {
    const Geometry& g = *geometry_;
    // Back pages, the furthest first, then the page itself.
    painter.setPen(QPen(colours.line, 1));
    painter.setBrush(colours.sheet);
    for (const QRect& back : g.backPages)
        painter.drawRect(QRectF(back).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setBrush(colours.page);
    if (!g.tabbed) {
        painter.drawRect(QRectF(g.page).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // The tabbed dialog's page stands out of its window.
    painter.setPen(Qt::NoPen);
    painter.drawRect(g.page);
    painter.setPen(QPen(colours.light, 1));
    painter.drawLine(g.page.topLeft(), g.page.topRight());
    painter.drawLine(g.page.topLeft(), g.page.bottomLeft());
    painter.setPen(QPen(colours.shadow, 1));
    painter.drawLine(g.page.bottomLeft(), g.page.bottomRight());
    painter.drawLine(g.page.topRight(), g.page.bottomRight());
}

void RyNotebook::paintBinding(QPainter& painter, const Colours& colours) const {
    const Geometry& g = *geometry_;
    if (g.tabbed || !g.bindingRect.isValid())
        return;
    if (!(style_ & BKS_SPIRALBIND)) {
        // A solid spine with a highlight along its middle.
        painter.setPen(QPen(colours.shadow, 1));
        painter.setBrush(colours.line);
        painter.drawRect(QRectF(g.bindingRect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QPen(colours.light, 1));
        const QRect spine = g.bindingRect.adjusted(2, 2, -2, -2);
        if (sideways(g.binding))
            painter.drawLine(spine.center().x(), spine.top(), spine.center().x(), spine.bottom());
        else
            painter.drawLine(spine.left(), spine.center().y(), spine.right(), spine.center().y());
        return;
    }
    // A spiral: wire loops through holes along the page's edge.
    const bool vertical = sideways(g.binding);
    const int length = vertical ? g.bindingRect.height() : g.bindingRect.width();
    const qreal reach = kSpiralWidth + 2;
    for (int offset = kSpiralPitch / 2; offset + 4 < length; offset += kSpiralPitch) {
        QPointF hole;
        QRectF loop;
        if (vertical) {
            const qreal y = g.bindingRect.top() + offset;
            const qreal x = g.binding == Side::Left ? g.page.left() + 4.0 : g.page.right() - 4.0;
            hole = {x, y};
            loop = QRectF(g.binding == Side::Left ? x - reach + 2 : x - 2, y - 3, reach, 6);
        } else {
            const qreal x = g.bindingRect.left() + offset;
            const qreal y = g.binding == Side::Top ? g.page.top() + 4.0 : g.page.bottom() - 4.0;
            hole = {x, y};
            loop = QRectF(x - 3, g.binding == Side::Top ? y - reach + 2 : y - 2, 6, reach);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.desk.darker(130));
        painter.drawEllipse(hole, 2.2, 2.2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colours.shadow, 2.2));
        painter.drawRoundedRect(loop, 3, 3);
        painter.setPen(QPen(colours.light, 0.8));
        painter.drawRoundedRect(loop.adjusted(1, 1, -1, -1), 2, 2);
    }
}

void RyNotebook::paintTabs(QPainter& painter, const Colours& colours) const {
    const Geometry& g = *geometry_;
    const Qt::Alignment textAlign = tabTextAlignment(style_) | Qt::AlignVCenter;
    const std::uint32_t shapeStyle = g.tabbed ? BKS_ROUNDEDTABS : style_;
    const int e = fontMetrics().averageCharWidth() + 1;
    const QColor text =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setFont(font());
    for (const Geometry::Tab& tab : g.tabs) {
        QRect rect = tab.rect;
        // In the tabbed dialog the chosen tab stands higher than the others.
        if (g.tabbed && tab.major && !tab.selected)
            rect.setTop(rect.top() + kTabbedRise);
        painter.setPen(QPen(tab.selected ? colours.shadow : colours.line, tab.selected ? 1.5 : 1));
        painter.setBrush(tab.selected ? colours.page : colours.tab);
        painter.drawPath(tabShape(rect, tab.outward, shapeStyle));
        if (g.tabbed && tab.major && tab.selected) {
            // The chosen tab opens into the page.
            painter.setPen(QPen(colours.page, 2));
            painter.drawLine(rect.left() + 1, rect.bottom() + 1, rect.right() - 1,
                             rect.bottom() + 1);
        }
        painter.setPen(text);
        painter.drawText(rect.adjusted(e / 2, 0, -e / 2, 0),
                         static_cast<int>(textAlign) | Qt::TextShowMnemonic,
                         mnemonicText(tabText(tab.page)));
        if (tab.selected && hasFocus() && (tab.major || !g.tabbed)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect.adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
    for (const Geometry::TabScroll& scroll : g.tabScrolls) {
        const QStyle::PrimitiveElement arrow =
            scroll.along
                ? (scroll.forward ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowLeft)
                : (scroll.forward ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp);
        paintButton(painter, scroll.rect, arrow, scroll.page != 0);
    }
}

void RyNotebook::paintStatusLine(QPainter& painter) const {
    const Geometry& g = *geometry_;
    const Page* top = topPageData();
    if (top && (!statusMessage_.empty() || (top->style & BKA_STATUSTEXTON))) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const std::string& text = statusMessage_.empty() ? top->statusText : statusMessage_;
        const QString status = fontMetrics().elidedText(QString::fromStdString(text),
                                                        Qt::ElideRight, g.statusText.width());
        painter.drawText(g.statusText, static_cast<int>(statusAlignment(style_)) | Qt::AlignVCenter,
                         status);
    }
    paintButton(painter, g.previousButton, QStyle::PE_IndicatorArrowLeft,
                queryPageId(top_, BKA_PREV) != 0);
    paintButton(painter, g.nextButton, QStyle::PE_IndicatorArrowRight,
                queryPageId(top_, BKA_NEXT) != 0);
}

void RyNotebook::paintButton(QPainter& painter, const QRect& rect, QStyle::PrimitiveElement arrow,
                             bool enabled) const {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = rect;
    if (!enabled)
        button.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
    QStyleOption indicator;
    indicator.initFrom(this);
    indicator.rect = rect.adjusted(3, 3, -3, -3);
    if (!enabled)
        indicator.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(arrow, &indicator, &painter, this);
}

RyNotebook* RyFindNotebook(QWidget* owner) {
    if (!owner)
        return nullptr;
    const QList<RyNotebook*> notebooks =
        owner->findChildren<RyNotebook*>(Qt::FindDirectChildrenOnly);
    return notebooks.isEmpty() ? nullptr : notebooks.constFirst();
}

namespace {

/// The notebook commands on the owner's frame; made once per frame, each finds the owner's
/// notebook when it runs, so a re-created notebook is served by the same keys.
void addNotebookCommands(QWidget* client) {
    QWidget* frame = client->window();
    if (!frame || frame == client)
        return;
    const QPointer<QWidget> owner(client);
    auto command = [owner](int id) {
        RyNotebook* notebook = RyFindNotebook(owner.data());
        if (!notebook)
            return;
        const std::uint32_t top = notebook->topPage();
        switch (id) {
        case RY_CMD_FIRSTPAGE:
            notebook->turnToPage(notebook->queryPageId(0, BKA_FIRST));
            break;
        case RY_CMD_LASTPAGE:
            notebook->turnToPage(notebook->queryPageId(0, BKA_LAST));
            break;
        case RY_CMD_PREVPAGE:
            notebook->turnToPage(notebook->queryPageId(top, BKA_PREV));
            break;
        case RY_CMD_NEXTPAGE:
            notebook->turnToPage(notebook->queryPageId(top, BKA_NEXT));
            break;
        case RY_CMD_FOCUSPAGE:
            notebook->focusPage();
            break;
        case RY_CMD_FOCUSBOOK:
            notebook->setFocus(Qt::ShortcutFocusReason);
            break;
        case RY_CMD_STDSIZE:
            RyNotebookSizeFrame(owner.data(), 0);
            break;
        case RY_CMD_STDLAYOUT:
            RySendToAllPages(notebook, [](QWidget* dialog) -> std::intptr_t {
                if (RySecWindow* holder = RySecWindowOf(dialog))
                    holder->standardLayout();
                return 0;
            });
            // Last: the owner may replace the notebook.
            if (auto* receiver = dynamic_cast<RyNotebookOwner*>(owner.data()))
                receiver->notebookStandardLayout();
            break;
        default:
            break;
        }
    };

    struct Key {
        int id;
        Qt::Key key;
    };
    const Key keys[] = {{RY_CMD_FIRSTPAGE, Qt::Key_Home},  {RY_CMD_LASTPAGE, Qt::Key_End},
                        {RY_CMD_PREVPAGE, Qt::Key_PageUp}, {RY_CMD_NEXTPAGE, Qt::Key_PageDown},
                        {RY_CMD_FOCUSPAGE, Qt::Key_Down},  {RY_CMD_FOCUSBOOK, Qt::Key_Up}};
    for (const Key& key : keys) {
        const QString name = QStringLiteral("%1%2").arg(QLatin1String(kKeyActionName)).arg(key.id);
        if (frame->findChild<QAction*>(name, Qt::FindDirectChildrenOnly))
            continue;
        auto* action = new QAction(frame);
        action->setObjectName(name);
        action->setShortcut(QKeyCombination(Qt::AltModifier, key.key));
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, frame,
                         [command, id = key.id] { command(id); });
        frame->addAction(action);
    }
    const std::pair<int, const char*> items[] = {{RY_CMD_STDSIZE, "Standardgröße"},
                                                 {RY_CMD_STDLAYOUT, "Standardlayout"}};
    for (const auto& [id, text] : items) {
        const bool existed = RySysMenuItem(frame, id) != nullptr;
        QAction* action = RyAddSysMenuItem(frame, id, QString::fromUtf8(text));
        if (action && !existed)
            QObject::connect(action, &QAction::triggered, frame,
                             [command, id = id] { command(id); });
    }
}

} // namespace

RyNotebook* RyCreateNotebook(QWidget* client, std::uint32_t style, int id) {
    auto* notebook = new RyNotebook(client, style);
    RySetWindowId(notebook, id);
    if (client)
        notebook->setGeometry(client->rect());
    notebook->setVisible((style & WS_VISIBLE) != 0);
    if (client)
        addNotebookCommands(client);
    return notebook;
}

RyNotebook* RyRecreateNotebook(RyNotebook* oldNotebook, QWidget* client, std::uint32_t style,
                               int id) {
    struct Kept {
        QPointer<QWidget> window;
        std::uint32_t style;
        std::string status;
        std::string tab;
    };
    std::vector<Kept> kept;
    std::size_t topIndex = 0;
    if (oldNotebook) {
        const std::vector<std::uint32_t> ids = oldNotebook->pageIds();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::uint32_t pageStyle = oldNotebook->pageStyle(ids[i]);
            if (pageStyle & BKA_MAJOR)
                pageStyle &= ~BKA_MINOR;
            kept.push_back({oldNotebook->pageWindow(ids[i]), pageStyle,
                            oldNotebook->statusText(ids[i]), oldNotebook->tabText(ids[i])});
            if (ids[i] == oldNotebook->topPage())
                topIndex = i;
        }
        // The old notebook goes quietly: its owner hears nothing of the pages moving out.
        if (client)
            client->hide();
        oldNotebook->hide();
        oldNotebook->blockSignals(true);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (QWidget* window = kept[i].window.data()) {
                window->hide();
                oldNotebook->setPageWindow(ids[i], nullptr);
                window->setParent(client);
            }
        }
        delete oldNotebook;
    }

    RyNotebook* notebook = RyCreateNotebook(client, style, id);
    std::vector<std::uint32_t> newIds;
    for (const Kept& page : kept) {
        const std::uint32_t pageId = notebook->insertPage(0, page.style, BKA_LAST);
        notebook->setStatusText(pageId, page.status);
        notebook->setTabText(pageId, page.tab);
        notebook->setPageWindow(pageId, page.window.data());
        newIds.push_back(pageId);
    }
    if (auto* receiver = dynamic_cast<RyNotebookOwner*>(client))
        receiver->notebookPageIds(*notebook, newIds);
    if (topIndex < newIds.size())
        notebook->turnToPage(newIds[topIndex]);
    notebook->show();
    if (client)
        client->show();
    return notebook;
}

std::uint32_t RyInsertPage(QWidget* owner, RyNotebook* notebook, const RyResourceModule* module,
                           int dialogId, const std::string& tabText, const std::string& statusText,
                           std::uint32_t relativePage, std::uint32_t style, void* createParams) {
    if (!notebook)
        return 0;
    const RyResourceModule& resources = module ? *module : RyResourceModule::program();
    const RyDialogTemplate* dialogTemplate = resources.dialog(dialogId);
    if (!dialogTemplate) {
        RyApiError(RyRef(owner), ERROR_INVALID_PARAMETER, tabText, "DosGetResource",
                   formatted("%lu", static_cast<unsigned long>(dialogId)));
        return 0;
    }
    std::uint32_t order = style >> 16;
    if (order == 0)
        order = BKA_LAST;
    const std::uint32_t pageStyle = (style & 0xFFFF) | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON;
    const std::uint32_t page = notebook->insertPage(relativePage, pageStyle, order);
    if (page == 0) {
        RyMessageBox(
            RyRef(owner),
            formatted("Die Notebook-Seite konnte nicht erstellt werden\nFehlercode = %08lX",
                      notebook->lastError()),
            tabText, 0, MB_OK | MB_ERROR);
        return 0;
    }
    std::string title = tabText;
    if (!statusText.empty()) {
        if ((pageStyle & BKA_MINOR) && title.empty()) {
            if (const std::uint32_t major = notebook->queryPageId(page, BKA_PREV | BKA_MAJOR))
                title = limited(notebook->tabText(major));
        }
        notebook->setStatusText(page, statusText);
    }
    if (!title.empty())
        notebook->setTabText(page, title);

    RySecWindow* holder = RyCreateSecWin(owner, 0, *dialogTemplate, dialogId, title, createParams);
    notebook->setPageWindow(page, holder);
    if (holder->dialog())
        notebook->raiseLargestPageSize(notebook->calcPageRect(holder->dialogSize(), false));
    return page;
}

QWidget* RyPageWindow(RyNotebook* notebook, std::uint32_t page) {
    if (!notebook)
        return nullptr;
    auto* holder = qobject_cast<RySecWindow*>(notebook->pageWindow(page));
    return holder ? holder->dialog() : nullptr;
}

std::uint32_t RyFindPageId(RyNotebook* notebook, int dialogId) {
    if (!notebook)
        return 0;
    for (const std::uint32_t page : notebook->pageIds()) {
        if (QWidget* dialog = RyPageWindow(notebook, page);
            dialog && RyWindowId(dialog) == dialogId)
            return page;
    }
    return 0;
}

QWidget* RyFindPageDialog(RyNotebook* notebook, int dialogId) {
    const std::uint32_t page = RyFindPageId(notebook, dialogId);
    return page ? RyPageWindow(notebook, page) : nullptr;
}

bool RyTurnToDialog(RyNotebook* notebook, int dialogId) {
    const std::uint32_t page = RyFindPageId(notebook, dialogId);
    return page != 0 && notebook->turnToPage(page);
}

std::intptr_t RySendToPage(RyNotebook* notebook, int dialogId, const RyPageCall& call) {
    if (!notebook)
        return 0;
    std::intptr_t answer = 0;
    for (const std::uint32_t page : notebook->pageIds()) {
        QWidget* dialog = RyPageWindow(notebook, page);
        if (dialog && RyWindowId(dialog) == dialogId)
            answer = call(dialog);
    }
    return answer;
}

std::size_t RySendToAllPages(RyNotebook* notebook, const RyPageCall& call) {
    if (!notebook)
        return 0;
    const std::vector<std::uint32_t> pages = notebook->pageIds();
    for (const std::uint32_t page : pages) {
        if (QWidget* dialog = RyPageWindow(notebook, page))
            call(dialog);
    }
    return pages.size();
}

void RyDeleteAllPages(RyNotebook* notebook) {
    if (!notebook)
        return;
    for (const std::uint32_t page : notebook->pageIds())
        delete notebook->pageWindow(page);
    notebook->deletePage(0, BKA_ALL);
}

void RyDeletePage(RyNotebook* notebook, int dialogId) {
    const std::uint32_t page = RyFindPageId(notebook, dialogId);
    if (page == 0)
        return;
    delete RyPageWindow(notebook, page);
    notebook->deletePage(page, BKA_TAB);
}

bool RyNotebookSizeFrame(QWidget* owner, std::uint32_t flags) {
    RyNotebook* notebook = RyFindNotebook(owner);
    RyFrameWindow* frame = RyFindFrameParent(owner);
    if (!notebook || !frame)
        return false;
    // Tab sizes that wait to be worked out would change the page sizes.
    if (notebook->relayoutWaiting())
        notebook->sendRelayout();
    if (notebook->largestPageSize().isEmpty())
        return false;
    const QMargins margins = notebook->ownerMargins();
    const QSize size = notebook->largestPageSize() +
                       QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    // The frame's own parts around the client (menu, status bar) are the frame's business.
    RySizeFrameToClient(frame, size.width(), size.height(), flags);
    return true;
}

} // namespace orvel
