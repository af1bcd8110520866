#pragma once
// The framework's notebook: a ring-bound notebook whose pages are dialogs. Major tabs stand on
// one edge of the back pages and the minor tabs of the current major page on the other; the
// page shows a status line and two page-turning buttons. Tab and button sizes follow the font
// and the longest tab texts. The "Warp 4" look shows the same pages as a tabbed dialog.
//
// The owner (the window the notebook fills) hears of turning pages and of new page ids through
// RyNotebookOwner, and the frame gets the keys that turn pages and move the focus between the
// notebook and its page.

#include "RyWinLib/RyNotebookLayout.h"
#include "RyWinLib/ui/RySecWindow.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvel {

// The owner's commands, each with its key (Alt plus the key) or system menu item.
inline constexpr int RY_CMD_FIRSTPAGE = 1280; ///< Alt+Home
inline constexpr int RY_CMD_LASTPAGE = 1281;  ///< Alt+End
inline constexpr int RY_CMD_PREVPAGE = 1282;  ///< Alt+PgUp
inline constexpr int RY_CMD_NEXTPAGE = 1283;  ///< Alt+PgDn
inline constexpr int RY_CMD_FOCUSPAGE = 1284; ///< Alt+Down
inline constexpr int RY_CMD_FOCUSBOOK = 1285; ///< Alt+Up
inline constexpr int RY_CMD_STDSIZE = 1286;   ///< "Standardgröße"
inline constexpr int RY_CMD_STDLAYOUT = 1287; ///< "Standardlayout"

/// A refused page insertion: the relative page does not exist.
inline constexpr std::uint32_t PMERR_PARAMETER_OUT_OF_RANGE = 0x1003;

/// The font's numbers that the notebook's sizes follow.
RyNotebookFont RyNotebookFontOf(const QFont& font);
/// The height h of a tab for a font: internal leading + em height + x height. The page
/// buttons are h × 0.8 square.
int RyTabHeight(const QFont& font);

/// What the window system draws for a layout rectangle.
inline QRect RyToQRect(const RyLayoutRect& rect) {
    return QRect(QPoint(rect.left(), rect.top()), QPoint(rect.right(), rect.bottom()));
}

/// What BKM_INSERTPAGE answers: the new page's id, or 0 and why the page was refused.
struct RyPageInsert {
    std::uint32_t page = 0;
    std::uint32_t error = 0;
};

class RyNotebook;

/// What the window that owns a notebook hears from it. Every call runs on the window thread.
class RyNotebookOwner {
public:
    virtual ~RyNotebookOwner() = default;
    /// The notebook is about to turn from oldPage to newPage (0 when there is none).
    virtual void notebookPageSelectionPending(RyNotebook& /*notebook*/, std::uint32_t /*oldPage*/,
                                              std::uint32_t /*newPage*/) {}
    /// The notebook has turned to newPage.
    virtual void notebookPageSelected(RyNotebook& /*notebook*/, std::uint32_t /*oldPage*/,
                                      std::uint32_t /*newPage*/) {}
    /// RYM_PAGEIDS: after re-creation, the new ids of the pages in page order.
    virtual void notebookPageIds(RyNotebook& /*notebook*/,
                                 const std::vector<std::uint32_t>& /*ids*/) {}
    /// RYM_STDLAYOUT: the user chose "Standardlayout".
    virtual void notebookStandardLayout() {}
};

class RyNotebook : public QWidget {
    Q_OBJECT

public:
    /// A notebook in owner with the given style; it watches the owner's size and focus.
    RyNotebook(QWidget* owner, std::uint32_t style);
    ~RyNotebook() override;

    /// The style it was made with.
    std::uint32_t notebookStyle() const { return style_; }
    /// The current window style: the style with WS_VISIBLE while the notebook is not hidden.
    std::uint32_t windowStyle() const;

    // The pages. A page id is never 0 and never used twice in the program's life.

    /// BKM_INSERTPAGE: a new page relative to relativePage (order BKA_FIRST, BKA_LAST, BKA_NEXT,
    /// BKA_PREV). A refused page has id 0 and the error that says why.
    RyPageInsert insertPage(std::uint32_t relativePage, std::uint32_t pageStyle,
                            std::uint32_t order);
    /// BKM_DELETEPAGE with BKA_SINGLE, BKA_TAB (the page and the pages without tab behind it) or
    /// BKA_ALL. The deleted pages' windows are destroyed. false when the page does not exist.
    bool deletePage(std::uint32_t page, std::uint32_t how);
    /// BKM_TURNTOPAGE; afterwards the top page's dialog gets the focus.
    bool turnToPage(std::uint32_t page);
    /// BKM_QUERYPAGEID: BKA_TOP, BKA_FIRST, BKA_LAST, or BKA_NEXT / BKA_PREV from page;
    /// BKA_MAJOR or BKA_MINOR added only count pages with such a tab. 0 for none.
    std::uint32_t queryPageId(std::uint32_t page, std::uint32_t order) const;
    std::uint32_t topPage() const { return top_; }
    std::size_t pageCount() const { return pages_.size(); }
    /// The ids of all pages in page order.
    std::vector<std::uint32_t> pageIds() const;

    QWidget* pageWindow(std::uint32_t page) const;
    /// Hands the page a window (the notebook places and shows it); nullptr takes it away.
    bool setPageWindow(std::uint32_t page, QWidget* window);
    std::string tabText(std::uint32_t page) const;
    bool setTabText(std::uint32_t page, const std::string& text);
    std::string statusText(std::uint32_t page) const;
    bool setStatusText(std::uint32_t page, const std::string& text);
    std::uint32_t pageStyle(std::uint32_t page) const;
    /// A short result (a transfer done, a file saved) shown in the status line in place of the
    /// top page's status text until another page is turned to; an empty text ends it.
    void showStatusMessage(const std::string& text);
    const std::string& statusMessage() const { return statusMessage_; }

    /// BKM_SETDIMENSIONS for BKA_MAJORTAB, BKA_MINORTAB or BKA_PAGEBUTTON.
    void setDimensions(QSize size, std::uint32_t which);
    QSize dimensions(std::uint32_t which) const;
    /// BKM_CALCPAGERECT with a rectangle from 0,0: the notebook size that shows a page of that
    /// size (page = false), or the page size a notebook of that size shows (page = true).
    QSize calcPageRect(QSize size, bool page) const;
    /// Where the top page's window lies.
    QRect pageRect() const;

    /// RYM_RELAYOUT, posted: runs once for any number of requests made before it runs.
    void postRelayout();
    /// RYM_RELAYOUT, now (not while it runs already).
    void sendRelayout();
    /// How often the relayout ran.
    int relayoutCount() const { return relayoutCount_; }
    bool relayoutWaiting() const { return relayoutWaiting_; }

    /// The notebook size that the largest page needs.
    QSize largestPageSize() const { return largestPageSize_; }
    void raiseLargestPageSize(QSize size) { largestPageSize_ = largestPageSize_.expandedTo(size); }
    /// Space between the owner's edges and the notebook; none unless set.
    QMargins ownerMargins() const { return margins_; }
    void setOwnerMargins(const QMargins& margins);

    /// The window after and before the notebook when it was made: Tab and Shift+Tab go there.
    QWidget* nextSibling() const { return next_; }
    QWidget* previousSibling() const { return previous_; }

    /// Gives the focus to the top page's dialog (RYM_FOCUSPAGE).
    void focusPage();

    /// Where a page's tab is drawn now; empty when its tab is not shown.
    QRect tabRect(std::uint32_t page) const;
    /// Where the text of a page's tab is drawn (and cut off) now; empty when its tab is not
    /// shown.
    QRect tabTextRect(std::uint32_t page) const;
    /// When the tabs of a row do not all fit: the buttons before and after them with the page
    /// each turns to (0 when none lies that way).
    std::vector<std::pair<QRect, std::uint32_t>> tabScrollButtons() const;
    /// The page-turning buttons.
    QRect previousButtonRect() const;
    QRect nextButtonRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page {
        std::uint32_t id;
        std::uint32_t style;
        std::string tabText;
        std::string statusText;
        QPointer<QWidget> window;
    };

    std::vector<Page>::iterator find(std::uint32_t page);
    std::vector<Page>::const_iterator find(std::uint32_t page) const;
    const Page* topPageData() const;
    void select(std::uint32_t page);
    void relayout();
    /// The pages, sizes and font as the layout takes them.
    RyNotebookLayoutInput layoutInput() const;
    /// The width a tab text takes on the screen in the notebook's font (at most kTabTextLimit
    /// bytes of it).
    int tabTextWidth(const std::string& tabText) const;
    void updateGeometry();
    void placePageWindow();
    RyNotebookOwner* owner() const;

    std::uint32_t style_;
    std::vector<Page> pages_;
    std::uint32_t top_ = 0;
    std::string statusMessage_;
    QSize majorTab_{60, 20};
    QSize minorTab_{60, 20};
    QSize pageButton_{16, 16};
    bool layoutRunning_ = false;
    bool relayoutWaiting_ = false;
    int relayoutCount_ = 0;
    QSize largestPageSize_;
    QMargins margins_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> next_;
    QPointer<QWidget> previous_;
    RyNotebookGeometry geometry_;
};

/// The page-turning keys on the owner's frame, "Standardgröße" and "Standardlayout" in its
/// system menu; a notebook as the owner's child, filling it, with the given style and id.
RyNotebook* RyCreateNotebook(QWidget* client, std::uint32_t style, int id);
/// A new notebook in a new style with the old one's pages, in order, with their styles, texts
/// and windows, turned to the page that was on top. The owner gets the new page ids
/// (RYM_PAGEIDS). The old notebook is destroyed.
RyNotebook* RyRecreateNotebook(RyNotebook* oldNotebook, QWidget* client, std::uint32_t style,
                               int id);
/// The owner's notebook, or nullptr.
RyNotebook* RyFindNotebook(QWidget* owner);

/// Inserts a page made from the dialog template of dialogId (from module, or the program's own
/// templates): the high word of style is the order (BKA_LAST when 0), the low word the page
/// style. A minor page with a status text but no tab text takes the tab text of the major page
/// before it. Returns the page id, or 0 after the failure was reported.
std::uint32_t RyInsertPage(QWidget* owner, RyNotebook* notebook, const RyResourceModule* module,
                           int dialogId, const std::string& tabText, const std::string& statusText,
                           std::uint32_t relativePage, std::uint32_t style, void* createParams);
/// The dialog of a page.
QWidget* RyPageWindow(RyNotebook* notebook, std::uint32_t page);
/// The dialog (or the page id) of the first page whose dialog has that id; nullptr (0) if none.
QWidget* RyFindPageDialog(RyNotebook* notebook, int dialogId);
std::uint32_t RyFindPageId(RyNotebook* notebook, int dialogId);
/// Turns to the first page with that dialog; false if there is none.
bool RyTurnToDialog(RyNotebook* notebook, int dialogId);

/// What is sent to a page's dialog; the answer is the call's result.
using RyPageCall = std::function<std::intptr_t(QWidget* dialog)>;
/// Sends to every page dialog with that id; the last answer, 0 if none.
std::intptr_t RySendToPage(RyNotebook* notebook, int dialogId, const RyPageCall& call);
/// Sends to every page dialog; the number of pages.
std::size_t RySendToAllPages(RyNotebook* notebook, const RyPageCall& call);
/// Destroys every page with its window.
void RyDeleteAllPages(RyNotebook* notebook);
/// Destroys the first page with that dialog (and the pages without tab behind it).
void RyDeletePage(RyNotebook* notebook, int dialogId);

/// "Standardgröße" (RYM_NOPOSITION): sizes the owner's frame so that the owner shows the
/// largest page plus the margins. false without a notebook or a known page size.
bool RyNotebookSizeFrame(QWidget* owner, std::uint32_t flags);

/// The text a tab shows: the mnemonic marks ("~") taken out.
QString RyTabDisplayText(const std::string& text);

} // namespace orvel
