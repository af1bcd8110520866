/*
 * Keeps an ordered list of pages with one of them on top, lays out their tabs and turns keys and
 * clicks into page changes. Inserting or deleting pages and changing a tab text compute the
 * geometry at once with the current tab sizes and post a relayout, which later measures texts and
 * dialogs and sets new sizes. Painting, hit testing and the placing of page windows read the same
 * stored geometry, so they agree as long as it is recomputed after a change. Turning by key, click
 * or call ends in one selection step that tells the owner before and after; no page iterator is
 * kept across such a call.
 */
#include "RyWinLib/ui/RyNotebook.h"

#include "RyWinLib/ui/RyNotebookPaint.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvel {
namespace {

/// Page ids are unique in the program's life, so a stale id never names another page.
std::uint32_t nextPageId = 0x100;

// Gives the character after the first "~" in lower case: "Se~ite" gives 'i'. Without a mark, or
// with the mark as the last character, the result is a null QChar.
QChar mnemonicOf(const std::string& text) {
    const QString display = QString::fromStdString(text);
    const qsizetype at = display.indexOf(QLatin1Char('~'));
    return at >= 0 && at + 1 < display.size() ? display[at + 1].toLower() : QChar();
}

// Follows Qt's focus chain, which is a ring through the whole window, from the dialog onwards and
// stops at the first widget that is not inside the dialog. When nothing in it takes Tab, the
// dialog itself is returned, so the result is not null for a valid dialog.
QWidget* firstFocusable(QWidget* dialog) {
    for (QWidget* widget = dialog->nextInFocusChain(); widget && widget != dialog;
         widget = widget->nextInFocusChain()) {
        if (!dialog->isAncestorOf(widget))
            break;
        // isVisibleTo ignores whether the dialog itself is on the screen yet; it asks if the
        // widget would show once the dialog does.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(dialog))
            return widget;
    }
    return dialog;
}

} // namespace

RyNotebookFont RyNotebookFontOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int em = QFontInfo(font).pixelSize();
    RyNotebookFont numbers;
    // The part of the line height beyond the em: a height of 16 with an em of 13 gives 3. A font
    // whose line is lower than its em gives 0, not a negative leading.
    numbers.internalLeading = std::max(0, metrics.height() - em);
    numbers.emHeight = em;
    numbers.xHeight = metrics.xHeight();
    numbers.averageCharWidth = metrics.averageCharWidth();
    numbers.lineHeight = metrics.height();
    return numbers;
}

int RyTabHeight(const QFont& font) {
    return RyTabHeight(RyNotebookFontOf(font));
}

QString RyTabDisplayText(const std::string& text) {
    QString display = QString::fromStdString(text);
    display.remove(QLatin1Char('~'));
    return display;
}

RyNotebook::RyNotebook(QWidget* owner, std::uint32_t style)
    : QWidget(owner)
    , style_(style)
    , owner_(owner) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background first, so painting has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (owner) {
        // The window created just before lies below it: Tab goes there. Nothing lies above a
        // new window.
        const QList<QWidget*> siblings = owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The base constructor has already entered this widget among the owner's children, so its
        // own place can be looked up here.
        const qsizetype at = siblings.indexOf(this);
        if (at > 0)
            next_ = siblings[at - 1];
        if (at >= 0 && at + 1 < siblings.size())
            previous_ = siblings[at + 1];
        // Owner resizes and focus changes reach eventFilter from now on.
        owner->installEventFilter(this);
    }
    relayout();
}

RyNotebook::~RyNotebook() = default;

std::uint32_t RyNotebook::windowStyle() const {
    // The visible bit is taken from the widget, not from the creation style. isHidden() tells the
    // notebook's own state, so an owner that is hidden does not clear the bit.
    return (style_ & ~WS_VISIBLE) | (isHidden() ? 0 : WS_VISIBLE);
}

RyNotebookOwner* RyNotebook::owner() const {
    // A cross cast from the widget to the listener interface: nullptr when the owner is gone or
    // does not implement it, so callers test the result before notifying.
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

RyPageInsert RyNotebook::insertPage(std::uint32_t relativePage, std::uint32_t pageStyle,
                                    std::uint32_t order) {
    // Without BKA_FIRST, BKA_NEXT or BKA_PREV the page goes to the end and relativePage is not
    // looked at. Inserting before a position means BKA_PREV uses the found place as it is and
    // BKA_NEXT moves one on: with pages A, B, C, BKA_NEXT from B inserts at index 2, between B and
    // C.
    auto at = pages_.end();
    if (order & BKA_FIRST) {
        at = pages_.begin();
    } else if (order & (BKA_NEXT | BKA_PREV)) {
        at = find(relativePage);
        if (at == pages_.end())
            return {0, PMERR_PARAMETER_OUT_OF_RANGE};
        if (order & BKA_NEXT)
            ++at;
    }
    const std::uint32_t id = nextPageId++;
    pages_.insert(at, Page{id, pageStyle, {}, {}, nullptr});
    // Ids start above 0, so a top page of 0 means the notebook was empty. The first page then
    // becomes the top page without a pending call.
    const bool first = top_ == 0;
    if (first)
        top_ = id;
    postRelayout();
    updateGeometry();
    if (first) {
        // Told last, when list, top page and geometry already fit together, because the owner may
        // call back into the notebook.
        if (RyNotebookOwner* o = owner())
            o->notebookPageSelected(*this, 0, id);
    }
    return {id, 0};
}

bool RyNotebook::deletePage(std::uint32_t page, std::uint32_t how) {
    // The pages to delete are the half-open range from..to; BKA_ALL keeps the full range and
    // ignores the page id.
    std::size_t from = 0;
    std::size_t to = pages_.size();
    if (!(how & BKA_ALL)) {
        const auto it = find(page);
        if (it == pages_.end())
            return false;
        from = static_cast<std::size_t>(it - pages_.begin());
        to = from + 1;
        if (how & BKA_TAB) {
            // Takes in the following pages up to the next one with a major or minor tab. For a
            // major page, two pages without tab and another major page, deleting the first gives
            // the range 0..3 and leaves the last.
            while (to < pages_.size() && !(pages_[to].style & (BKA_MAJOR | BKA_MINOR)))
                ++to;
        }
    }
    const auto topAt = find(top_);
    const auto topIndex = static_cast<std::size_t>(topAt - pages_.begin());
    const bool topGoes = topAt != pages_.end() && topIndex >= from && topIndex < to;
    std::uint32_t newTop = top_;
    // The page behind the deleted range comes up, else the one before it, else 0 for an empty
    // notebook. It is read before the erase, which shifts the indexes.
    if (topGoes)
        newTop = to < pages_.size() ? pages_[to].id : (from > 0 ? pages_[from - 1].id : 0);

    // Guarded pointers are copied out so the entries can go first: whatever runs while a window is
    // destroyed no longer finds its page. A window that has died in the meantime reads as null,
    // and deleting null does nothing.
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
    // The old page is reported as 0 since its id no longer exists. Emptying the notebook sends no
    // notification.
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
    // Looked up only after the pending call, because the owner may delete the page during it. In
    // that case the old page stays on top and no selected call follows.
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
    // Does nothing when the page is on top already; the focus still moves to its dialog below.
    select(page);
    const QPointer<RyNotebook> self(this);
    // Queued so that the focus moves after the current event, such as the mouse press that gave it
    // to the notebook, has been handled.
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
    // A hidden dialog is left alone, so the focus stays where it is.
    if (dialog && dialog->isVisible())
        firstFocusable(dialog)->setFocus(Qt::OtherFocusReason);
}

// Steps through the list without wrapping round: going on from the last page or back from the
// first gives 0. With pages 0x100 (major), 0x101 (no tab) and 0x102 (major), BKA_NEXT with
// BKA_MAJOR from 0x100 skips 0x101 and gives 0x102. BKA_TOP disregards the tab kinds, and BKA_TOP,
// BKA_FIRST and BKA_LAST disregard the given page.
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
        // A reverse iterator made from a position refers to the element before it, so the search
        // starts at the preceding page and leaves out the page itself.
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
    // Only the pointer is replaced: a window the page had before is neither hidden nor destroyed
    // here.
    it->window = window;
    if (window) {
        if (window->parentWidget() != this)
            window->setParent(this);
        // Hidden first, so that placePageWindow alone decides whether it shows, which it does for
        // the top page.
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
    // The geometry below still uses the old tab sizes; the posted relayout measures the new text
    // and corrects them.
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
    // A repaint is enough, since the layout does not take status texts into account.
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
    // An unknown kind is ignored, and an unchanged size stops here, which also keeps a relayout
    // that finds the same sizes from laying out again.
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

// Tabs, buttons and borders take a fixed amount for the current sizes, which is subtracted or
// added. If they take 80 by 60, a notebook of 400 by 300 shows a page of 320 by 240, and that page
// needs 400 by 300 again. A notebook smaller than its decoration gives a page size of 0, not a
// negative one.
QSize RyNotebook::calcPageRect(QSize size, bool page) const {
    const RyLayoutSize taken = RyNotebookDecoration(layoutInput());
    const QSize decoration(taken.width, taken.height);
    return page ? (size - decoration).expandedTo(QSize(0, 0)) : size + decoration;
}

QRect RyNotebook::pageRect() const {
    return RyToQRect(geometry_.window);
}

QRect RyNotebook::tabRect(std::uint32_t page) const {
    for (const RyNotebookGeometry::Tab& tab : geometry_.tabs) {
        if (tab.page == page)
            return RyToQRect(tab.rect);
    }
    return {};
}

QRect RyNotebook::tabTextRect(std::uint32_t page) const {
    for (const RyNotebookGeometry::Tab& tab : geometry_.tabs) {
        if (tab.page != page)
            continue;
        QRect rect = RyToQRect(tab.rect);
        // In the tabbed dialog the chosen tab stands higher than the others.
        if (geometry_.tabbed && tab.major && !tab.selected)
            rect.setTop(rect.top() + kNotebookTabbedRise);
        // Half an average character on each side, rounded up: a width of 7 gives an inset of 4.
        const int inset = (fontMetrics().averageCharWidth() + 1) / 2;
        return rect.adjusted(inset, 0, -inset, 0);
    }
    return {};
}

std::vector<std::pair<QRect, std::uint32_t>> RyNotebook::tabScrollButtons() const {
    std::vector<std::pair<QRect, std::uint32_t>> buttons;
    for (const RyNotebookGeometry::TabScroll& scroll : geometry_.tabScrolls)
        buttons.emplace_back(RyToQRect(scroll.rect), scroll.page);
    return buttons;
}

QRect RyNotebook::previousButtonRect() const {
    return RyToQRect(geometry_.previousButton);
}

QRect RyNotebook::nextButtonRect() const {
    return RyToQRect(geometry_.nextButton);
}

void RyNotebook::setOwnerMargins(const QMargins& margins) {
    margins_ = margins;
    // Applied at once; later owner resizes apply the stored margins in eventFilter.
    if (owner_)
        setGeometry(owner_->rect().marginsRemoved(margins_));
}

void RyNotebook::postRelayout() {
    // The flag merges requests: ten calls before the event loop runs lead to one relayout.
    if (relayoutWaiting_)
        return;
    relayoutWaiting_ = true;
    const QPointer<RyNotebook> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Cleared before the work, so a request made during the relayout is posted again and
            // not lost.
            self->relayoutWaiting_ = false;
            self->relayout();
        },
        Qt::QueuedConnection);
}

void RyNotebook::sendRelayout() {
    relayout();
}

// Measures tab texts and dialogs, derives the tab and button sizes from them and then the notebook
// size that the largest page needs. The running flag is required because setDimensions below can
// ask for a relayout when the page size changes.
void RyNotebook::relayout() {
    if (layoutRunning_)
        return;
    layoutRunning_ = true;
    ++relayoutCount_;
    std::vector<RyTabTextWidth> tabTexts;
    QSize largestDialog;
    bool anyDialog = false;
    for (const Page& page : pages_) {
        tabTexts.push_back({page.style, tabTextWidth(page.tabText)});
        // Only pages whose window is a RySecWindow count for the largest page. Width and height
        // grow separately: dialogs of 300 by 200 and 250 by 260 give 300 by 260.
        if (auto* holder = qobject_cast<RySecWindow*>(page.window.data())) {
            largestDialog = largestDialog.expandedTo(holder->dialogSize());
            anyDialog = true;
        }
    }
    const RyTabDimensions tabs =
        RyNotebookTabDimensions(style_, RyNotebookFontOf(font()), tabTexts);
    setDimensions({tabs.pageButton, tabs.pageButton}, BKA_PAGEBUTTON);
    // A width of 0 leaves the last size of that tab kind in place.
    if (tabs.majorWidth)
        setDimensions({tabs.majorWidth, tabs.height}, BKA_MAJORTAB);
    if (tabs.minorWidth)
        setDimensions({tabs.minorWidth, tabs.height}, BKA_MINORTAB);
    // Comes after the new tab sizes because calcPageRect reads them. The value is assigned, so it
    // can also shrink, and it replaces one raised earlier from outside; without a dialog it stays
    // as it was.
    if (anyDialog)
        largestPageSize_ = calcPageRect(largestDialog, false);
    layoutRunning_ = false;
}

RyNotebookLayoutInput RyNotebook::layoutInput() const {
    RyNotebookLayoutInput input;
    input.style = style_;
    input.majorTab = {majorTab_.width(), majorTab_.height()};
    input.minorTab = {minorTab_.width(), minorTab_.height()};
    input.pageButton = {pageButton_.width(), pageButton_.height()};
    input.font = RyNotebookFontOf(font());
    input.topPage = top_;
    // Only the tabbed dialog's tabs follow their own texts; the others need no measuring.
    const bool tabbed = (style_ & BKS_TABBEDDIALOG) != 0;
    for (const Page& page : pages_)
        input.pages.push_back({page.id, page.style, tabbed ? tabTextWidth(page.tabText) : 0});
    return input;
}

int RyNotebook::tabTextWidth(const std::string& tabText) const {
    // The text is drawn cut off at its place on the tab: the place must hold all of its ink,
    // which may reach past the advance of the last character, and the advances are added
    // without rounding each.
    const QFontMetricsF metrics(font(), this);
    const QString text = RyTabDisplayText(tabText.substr(0, kTabTextLimit));
    if (text.isEmpty())
        return 0;
    const QRectF ink = metrics.boundingRect(text);
    const qreal right = std::max(metrics.horizontalAdvance(text), ink.right());
    return static_cast<int>(std::ceil(right - std::min<qreal>(0, ink.left())));
}

// Hides QWidget's function of the same name and does not call it: here the stored geometry is
// computed anew. The layout works with inclusive edges as QRect does, so a width of 100 is passed
// as 0..99 and RyToQRect turns it back into 100.
void RyNotebook::updateGeometry() {
    geometry_ = RyLayoutNotebook(
        layoutInput(), RyLayoutRect{rect().left(), rect().top(), rect().right(), rect().bottom()});
    placePageWindow();
    update();
}

void RyNotebook::placePageWindow() {
    for (const Page& page : pages_) {
        QWidget* window = page.window.data();
        if (!window)
            continue;
        // Every page but the top one is hidden, so at most one page window shows.
        if (page.id != top_) {
            window->hide();
            continue;
        }
        // Pages with BKA_AUTOPAGESIZE fill the page area; the others keep their own size and are
        // only moved to its top left corner.
        if (page.style & BKA_AUTOPAGESIZE)
            window->setGeometry(RyToQRect(geometry_.window));
        else
            window->move(geometry_.window.left(), geometry_.window.top());
        window->show();
        window->raise();
    }
}

void RyNotebook::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A copy, because updateGeometry overwrites the stored geometry before the two sizes are
    // compared.
    const RyLayoutRect oldPage = geometry_.window;
    updateGeometry();
    const RyLayoutRect& newPage = geometry_.window;
    if ((newPage.width() != oldPage.width() || newPage.height() != oldPage.height()) &&
        !relayoutWaiting_)
        sendRelayout();
}

void RyNotebook::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sendRelayout();
        // Needed in addition: relayout recomputes the geometry only when a tab or button size
        // changes, but the font also goes into the layout directly.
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
    // Tab is caught here because QWidget::event uses it for its own focus change before
    // keyPressEvent would see it. Without a usable neighbour Qt's normal handling goes on.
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
    // Reached when no navigation key gave a page. Alt is allowed, Control is not, and only tabs in
    // the current geometry are searched; the first match wins.
    if (!target && !event->text().isEmpty() && !(event->modifiers() & Qt::ControlModifier)) {
        const QChar typed = event->text().at(0).toLower();
        for (const RyNotebookGeometry::Tab& tab : geometry_.tabs) {
            if (mnemonicOf(tabText(tab.page)) == typed) {
                target = tab.page;
                break;
            }
        }
    }
    if (target) {
        // Selects without turnToPage, so the focus stays on the notebook and further keys keep
        // turning pages.
        select(target);
        update();
        return;
    }
    // Lets the parent widget have the key, for example Left on the first page, where there is no
    // previous page.
    event->ignore();
}

void RyNotebook::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    for (const RyNotebookGeometry::Tab& tab : geometry_.tabs) {
        if (RyToQRect(tab.rect).contains(at)) {
            turnToPage(tab.page);
            return;
        }
    }
    for (const RyNotebookGeometry::TabScroll& scroll : geometry_.tabScrolls) {
        if (RyToQRect(scroll.rect).contains(at)) {
            // A scroll button with no page in its direction still consumes the click, as the
            // turning buttons below do at either end.
            if (scroll.page)
                turnToPage(scroll.page);
            return;
        }
    }
    if (previousButtonRect().contains(at)) {
        if (const std::uint32_t page = queryPageId(top_, BKA_PREV))
            turnToPage(page);
        return;
    }
    if (nextButtonRect().contains(at)) {
        if (const std::uint32_t page = queryPageId(top_, BKA_NEXT))
            turnToPage(page);
        return;
    }
    QWidget::mousePressEvent(event);
}

bool RyNotebook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_.data()) {
        // The owner already has its new size when the filter sees the event. The event is passed
        // on, so the owner handles it as well.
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

void RyNotebook::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RyPaintNotebook(painter, *this, geometry_);
}

} // namespace orvel
