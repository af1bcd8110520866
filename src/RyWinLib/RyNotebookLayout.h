#pragma once
// Where the notebook's parts lie: the tab, page-button and page sizes that follow the font and the
// tab texts, and the places of the back pages, binding, tabs, tab-scrolling buttons, status line,
// page buttons and page window for a given window size and style. Everything here works on plain
// numbers in the window's own top-down pixel coordinates; the widget measures the font and the
// texts, hands the numbers in and converts the rectangles it gets back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvel {

// Notebook styles.
inline constexpr std::uint32_t BKS_BACKPAGESBR = 0x0001;
inline constexpr std::uint32_t BKS_BACKPAGESBL = 0x0002;
inline constexpr std::uint32_t BKS_BACKPAGESTR = 0x0004;
inline constexpr std::uint32_t BKS_BACKPAGESTL = 0x0008;
inline constexpr std::uint32_t BKS_MAJORTABRIGHT = 0x0010;
inline constexpr std::uint32_t BKS_MAJORTABLEFT = 0x0020;
inline constexpr std::uint32_t BKS_MAJORTABTOP = 0x0040;
inline constexpr std::uint32_t BKS_MAJORTABBOTTOM = 0x0080;
inline constexpr std::uint32_t BKS_SQUARETABS = 0x0000;
inline constexpr std::uint32_t BKS_ROUNDEDTABS = 0x0100;
inline constexpr std::uint32_t BKS_POLYGONTABS = 0x0200;
inline constexpr std::uint32_t BKS_SOLIDBIND = 0x0000;
inline constexpr std::uint32_t BKS_SPIRALBIND = 0x0400;
inline constexpr std::uint32_t BKS_TABBEDDIALOG = 0x0800;
inline constexpr std::uint32_t BKS_STATUSTEXTLEFT = 0x0000;
inline constexpr std::uint32_t BKS_STATUSTEXTRIGHT = 0x1000;
inline constexpr std::uint32_t BKS_STATUSTEXTCENTER = 0x2000;
inline constexpr std::uint32_t BKS_TABTEXTLEFT = 0x0000;
inline constexpr std::uint32_t BKS_TABTEXTRIGHT = 0x4000;
inline constexpr std::uint32_t BKS_TABTEXTCENTER = 0x8000;
inline constexpr std::uint32_t WS_VISIBLE = 0x80000000;

// Page styles.
inline constexpr std::uint32_t BKA_STATUSTEXTON = 0x0001;
inline constexpr std::uint32_t BKA_MAJOR = 0x0040;
inline constexpr std::uint32_t BKA_MINOR = 0x0080;
inline constexpr std::uint32_t BKA_AUTOPAGESIZE = 0x0100;

// Orders: where a page is inserted, which page a query names.
inline constexpr std::uint32_t BKA_LAST = 0x0002;
inline constexpr std::uint32_t BKA_FIRST = 0x0004;
inline constexpr std::uint32_t BKA_NEXT = 0x0008;
inline constexpr std::uint32_t BKA_PREV = 0x0010;
inline constexpr std::uint32_t BKA_TOP = 0x0020;

// Deleting.
inline constexpr std::uint32_t BKA_ALL = 0x0001;
inline constexpr std::uint32_t BKA_SINGLE = 0x0002;
inline constexpr std::uint32_t BKA_TAB = 0x0004;

// Dimensions.
inline constexpr std::uint32_t BKA_MAJORTAB = 0x0001;
inline constexpr std::uint32_t BKA_MINORTAB = 0x0002;
inline constexpr std::uint32_t BKA_PAGEBUTTON = 0x0100;

/// Tab texts are measured up to this many bytes.
inline constexpr std::size_t kTabTextLimit = 100;

// Proportions of the drawing that the painting shares with the layout, in pixels.
inline constexpr int kNotebookSpiralWidth = 18;
/// How much lower the tabbed dialog's other tabs stand than the chosen one.
inline constexpr int kNotebookTabbedRise = 3;

/// A rectangle in top-down pixel coordinates. Like the window system's own, right and bottom are
/// the last pixel inside, so a width of 0 has right = left - 1; the default one is empty.
struct RyLayoutRect {
    int x1 = 0;
    int y1 = 0;
    int x2 = -1;
    int y2 = -1;

    static RyLayoutRect fromSize(int left, int top, int width, int height) {
        return {left, top, left + width - 1, top + height - 1};
    }
    int left() const { return x1; }
    int top() const { return y1; }
    int right() const { return x2; }
    int bottom() const { return y2; }
    int width() const { return x2 - x1 + 1; }
    int height() const { return y2 - y1 + 1; }
    bool isValid() const { return x1 <= x2 && y1 <= y2; }
    bool isEmpty() const { return !isValid(); }
    bool contains(const RyLayoutRect& other) const {
        return other.isValid() && other.x1 >= x1 && other.x2 <= x2 && other.y1 >= y1 &&
               other.y2 <= y2;
    }
    bool intersects(const RyLayoutRect& other) const {
        return isValid() && other.isValid() && x1 <= other.x2 && other.x1 <= x2 && y1 <= other.y2 &&
               other.y1 <= y2;
    }
    RyLayoutRect adjusted(int dx1, int dy1, int dx2, int dy2) const {
        return {x1 + dx1, y1 + dy1, x2 + dx2, y2 + dy2};
    }
    RyLayoutRect translated(int dx, int dy) const { return adjusted(dx, dy, dx, dy); }
    friend bool operator==(const RyLayoutRect&, const RyLayoutRect&) = default;
};

struct RyLayoutSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const RyLayoutSize&, const RyLayoutSize&) = default;
};

enum class RySide : std::uint8_t { Left, Top, Right, Bottom };

/// The font as the notebook's sizes use it.
struct RyNotebookFont {
    int internalLeading = 0;
    int emHeight = 0;
    int xHeight = 0;
    int averageCharWidth = 0;
    /// The height of a line of text.
    int lineHeight = 0;
};

/// The height h of a tab: internal leading + em height + x height.
int RyTabHeight(const RyNotebookFont& font);

/// The width of the major (or minor) tabs for the widest tab text and the font's average
/// character width plus 1 (e). Rounded and polygon tabs on the sides need more room: for the
/// major tabs when they stand right or left, for the minor tabs when the major tabs stand at
/// the top or bottom. 0 when there is no text (the width stays as it was).
int RyTabWidth(std::uint32_t style, bool majorTabs, int widestText, int e);

/// A page's tab text as it is measured: its page style and width.
struct RyTabTextWidth {
    std::uint32_t pageStyle = 0;
    int width = 0;
};

/// What a relayout sets: the tabs h high, the page buttons pageButton square; a tab width of 0
/// leaves the tabs of that kind as wide as they were.
struct RyTabDimensions {
    int height = 0;
    int pageButton = 0;
    int majorWidth = 0;
    int minorWidth = 0;
};

/// The tab and page-button sizes for the font and the widths of the pages' tab texts.
RyTabDimensions RyNotebookTabDimensions(std::uint32_t style, const RyNotebookFont& font,
                                        std::span<const RyTabTextWidth> tabTexts);

/// A page as the layout sees it.
struct RyLayoutPage {
    std::uint32_t id = 0;
    std::uint32_t style = 0;
    /// The width of the whole tab text; the tabbed dialog's tabs are as wide as their texts.
    int textWidth = 0;
};

/// Everything the places depend on besides the window's size.
struct RyNotebookLayoutInput {
    std::uint32_t style = 0;
    RyLayoutSize majorTab{60, 20};
    RyLayoutSize minorTab{60, 20};
    RyLayoutSize pageButton{16, 16};
    RyNotebookFont font;
    /// In page order.
    std::vector<RyLayoutPage> pages;
    std::uint32_t topPage = 0;
};

struct RyNotebookGeometry {
    struct Tab {
        RyLayoutRect rect;
        std::uint32_t page = 0;
        bool major = false;
        bool selected = false;
        RySide outward = RySide::Right;
    };
    /// A button that brings tabs out of view into it, before or after the tabs shown.
    struct TabScroll {
        RyLayoutRect rect;
        std::uint32_t page = 0; ///< 0 when nothing lies that way
        bool forward = false;
        bool along = false; ///< the tabs run across the window (left to right)
    };
    bool tabbed = false;
    /// The two edges of the page that the back pages show at.
    RySide backVertical = RySide::Right;
    RySide backHorizontal = RySide::Bottom;
    RySide major = RySide::Right;
    RySide minor = RySide::Bottom;
    RySide binding = RySide::Left;
    RyLayoutRect bindingRect;
    RyLayoutRect page;
    RyLayoutRect window;
    RyLayoutRect status;
    RyLayoutRect statusText;
    RyLayoutRect previousButton;
    RyLayoutRect nextButton;
    std::vector<RyLayoutRect> backPages; ///< back to front
    std::vector<Tab> tabs;
    std::vector<TabScroll> tabScrolls;
};

/// The places of the notebook's parts in area.
RyNotebookGeometry RyLayoutNotebook(const RyNotebookLayoutInput& input, const RyLayoutRect& area);

/// What the notebook's decorations (tabs, back pages, binding, status line) take from its size:
/// the notebook that shows a page of size s is s plus this.
RyLayoutSize RyNotebookDecoration(const RyNotebookLayoutInput& input);

/// Whether a side is left or right.
inline bool RySideways(RySide side) {
    return side == RySide::Left || side == RySide::Right;
}

} // namespace orvel
