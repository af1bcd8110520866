/*
 * Checks the layout of a notebook as pure arithmetic, without a window. Style bits, tab sizes,
 * font measures and a page list go into RyLayoutNotebook, which returns rectangles for the page,
 * its window, tabs, buttons and binding. Widths that follow from a text are checked exactly, while
 * positions are mostly checked by relation, such as inside, beyond an edge or smaller by a given
 * amount. Most tests share the small book from bookInput and vary the style or the top page.
 */
#include "RyWinLib/RyNotebookLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvel {
namespace {

/// A font with h = 3 + 12 + 6 = 21 and e = 8.
constexpr RyNotebookFont kFont{3, 12, 6, 7, 15};

/// Two chapters: "Datei" alone, "Anlage" with two minor pages, then "Gebühren" with one.
std::vector<RyLayoutPage> bookPages() {
    // The third number is the width of the tab text. The last page is neither major nor minor, so
    // it must never get a tab.
    return {{0x101, BKA_MAJOR, 40},      {0x102, BKA_MAJOR, 50}, {0x103, BKA_MINOR, 45},
            {0x104, BKA_MINOR, 70},      {0x105, BKA_MAJOR, 60}, {0x106, BKA_MINOR, 65},
            {0x107, BKA_STATUSTEXTON, 0}};
}

// The default top page 0x103 lies in the chapter of 0x102, so the minor tabs 0x103 and 0x104 are
// the ones to show. Tests pass another page to turn the notebook.
RyNotebookLayoutInput bookInput(std::uint32_t style, std::uint32_t top = 0x103) {
    RyNotebookLayoutInput input;
    input.style = style;
    // The tab height of 21 equals the font's h, and the page button of 16 is what that height
    // gives.
    input.majorTab = {80, 21};
    input.minorTab = {90, 21};
    input.pageButton = {16, 16};
    input.font = kFont;
    input.pages = bookPages();
    input.topPage = top;
    return input;
}

const RyLayoutRect kArea = RyLayoutRect::fromSize(0, 0, 640, 400);

// Keeps the order of the geometry, so comparing the result also checks the sequence of the tabs.
std::vector<std::uint32_t> tabPages(const RyNotebookGeometry& g, bool major) {
    std::vector<std::uint32_t> pages;
    for (const auto& tab : g.tabs) {
        if (tab.major == major)
            pages.push_back(tab.page);
    }
    return pages;
}

/// Whether rect lies wholly beyond the window on side.
bool beyond(const RyLayoutRect& rect, const RyLayoutRect& window, RySide side) {
    // Coordinates grow to the right and downward, so Top means smaller values. The comparisons are
    // strict: a rectangle that shares its edge coordinate with the window is not beyond it.
    switch (side) {
    case RySide::Left:
        return rect.right() < window.left();
    case RySide::Right:
        return rect.left() > window.right();
    case RySide::Top:
        return rect.bottom() < window.top();
    case RySide::Bottom:
        return rect.top() > window.bottom();
    }
    return false;
}

// widest is the width of the longest text, e the font measure added to it and width the expected
// tab width.
struct TabWidthCase {
    const char* name;
    std::uint32_t style;
    bool major;
    int widest;
    int e;
    int width;
};

TEST(RyNotebookLayout, TabWidthFollowsTheWidestTextAndTheTabShape) {
    const std::uint32_t right = BKS_MAJORTABRIGHT;
    const std::uint32_t top = BKS_MAJORTABTOP;
    // A tab is as wide as its text plus e, and the shape adds more only on the left or right edge.
    // Rounded tabs there get another e / 2, truncated: 100 + 8 + 4 = 112, or 100 + 7 + 3 = 110.
    // Polygon tabs scale the text by 150 / 121 first: 100 becomes 123, plus 8 is 131. Minor tabs
    // stand on such an edge when the major tabs are at the top or bottom. Without text the width
    // is 0, not e.
    const TabWidthCase cases[] = {
        {"right rounded major", right | BKS_ROUNDEDTABS, true, 100, 8, 112},
        {"right polygon major", right | BKS_POLYGONTABS, true, 100, 8, 131},
        {"left rounded major", BKS_MAJORTABLEFT | BKS_ROUNDEDTABS, true, 100, 8, 112},
        {"right square major", right, true, 100, 8, 108},
        {"right rounded minor", right | BKS_ROUNDEDTABS, false, 100, 8, 108},
        {"top rounded major", top | BKS_ROUNDEDTABS, true, 100, 8, 108},
        {"top rounded minor", top | BKS_ROUNDEDTABS, false, 100, 7, 110},
        {"bottom polygon minor", BKS_MAJORTABBOTTOM | BKS_POLYGONTABS, false, 121, 7, 157},
        {"no text", right | BKS_ROUNDEDTABS, true, 0, 8, 0},
    };
    for (const TabWidthCase& c : cases)
        EXPECT_EQ(RyTabWidth(c.style, c.major, c.widest, c.e), c.width) << c.name;
}

TEST(RyNotebookLayout, TabDimensionsComeFromTheFontAndTheWidestTextOfEachKind) {
    const RyTabTextWidth texts[] = {{BKA_MAJOR, 100},
                                    {BKA_MAJOR | BKA_AUTOPAGESIZE, 40},
                                    {BKA_MINOR, 60},
                                    {BKA_MINOR, 30},
                                    // A page without a tab does not widen either kind.
                                    {BKA_STATUSTEXTON, 500}};
    const RyTabDimensions rounded =
        RyNotebookTabDimensions(BKS_MAJORTABRIGHT | BKS_ROUNDEDTABS, kFont, texts);
    EXPECT_EQ(rounded.height, 21);
    EXPECT_EQ(rounded.pageButton, 16) << "21 x 0.8, truncated";
    // The major tabs are on the right and get the rounded extra, 100 + 8 + 4. The minor tabs lie
    // at the bottom and get only e, 60 + 8.
    EXPECT_EQ(rounded.majorWidth, 112);
    EXPECT_EQ(rounded.minorWidth, 68);

    const RyTabDimensions bottom =
        RyNotebookTabDimensions(BKS_MAJORTABBOTTOM | BKS_POLYGONTABS, kFont, texts);
    // With the major tabs at the bottom the roles change: they get 100 + 8, and the minor tabs at
    // the side are scaled, 60 to 74, plus 8 is 82.
    EXPECT_EQ(bottom.majorWidth, 108);
    EXPECT_EQ(bottom.minorWidth, 60 * 150 / 121 + 8);

    // Without minor pages the minor tabs keep their width.
    const RyTabTextWidth majorsOnly[] = {{BKA_MAJOR, 50}};
    const RyTabDimensions none = RyNotebookTabDimensions(BKS_MAJORTABRIGHT, kFont, majorsOnly);
    // 50 + 8. With no minor text to measure, the minor width is 0.
    EXPECT_EQ(none.majorWidth, 58);
    EXPECT_EQ(none.minorWidth, 0);
}

// major and minor are the edges where the tabs must stand; backVertical and backHorizontal name
// the corner toward which the back pages step out.
struct StyleCase {
    const char* name;
    std::uint32_t style;
    RySide major;
    RySide minor;
    RySide backVertical;
    RySide backHorizontal;
};

TEST(RyNotebookLayout, EachStyleKeepsTabsAndButtonsOffThePageOnTheirOwnEdges) {
    // In each row the major tabs take one of the two edges at the back pages' corner and the minor
    // tabs the other. The last two rows set no tab bits, so the corner alone decides: bottom left
    // puts the major tabs at the bottom, top left puts them on the left.
    const StyleCase cases[] = {
        {"standard", 0x9511, RySide::Right, RySide::Bottom, RySide::Right, RySide::Bottom},
        {"left spiral", BKS_BACKPAGESTL | BKS_MAJORTABLEFT | BKS_SPIRALBIND, RySide::Left,
         RySide::Top, RySide::Left, RySide::Top},
        {"top", BKS_BACKPAGESTR | BKS_MAJORTABTOP | BKS_ROUNDEDTABS, RySide::Top, RySide::Right,
         RySide::Right, RySide::Top},
        {"bottom", BKS_BACKPAGESBL | BKS_MAJORTABBOTTOM | BKS_POLYGONTABS, RySide::Bottom,
         RySide::Left, RySide::Left, RySide::Bottom},
        {"no tab bits, back pages bottom left", BKS_BACKPAGESBL, RySide::Bottom, RySide::Left,
         RySide::Left, RySide::Bottom},
        {"no tab bits, back pages top left", BKS_BACKPAGESTL, RySide::Left, RySide::Top,
         RySide::Left, RySide::Top},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RyNotebookGeometry g = RyLayoutNotebook(bookInput(c.style), kArea);
        EXPECT_EQ(g.major, c.major);
        EXPECT_EQ(g.minor, c.minor);
        // The rectangles are nested: the window lies in the page, and both lie in the area given.
        EXPECT_TRUE(kArea.contains(g.window));
        EXPECT_TRUE(g.page.contains(g.window));
        // Every major tab, and the minor tabs of the top page's chapter only.
        EXPECT_EQ(tabPages(g, true), (std::vector<std::uint32_t>{0x101, 0x102, 0x105}));
        EXPECT_EQ(tabPages(g, false), (std::vector<std::uint32_t>{0x103, 0x104}));
        for (const auto& tab : g.tabs) {
            EXPECT_TRUE(kArea.contains(tab.rect)) << tab.page;
            // Tabs must clear the page on their own edge, so that neither covers the other.
            EXPECT_TRUE(beyond(tab.rect, g.page, tab.major ? c.major : c.minor)) << tab.page;
            EXPECT_EQ(tab.outward, tab.major ? c.major : c.minor);
        }
        for (const RyLayoutRect& button : {g.previousButton, g.nextButton}) {
            // The buttons are on the page itself but must leave the window and the status text
            // free.
            EXPECT_TRUE(g.page.contains(button));
            EXPECT_FALSE(button.intersects(g.window));
            EXPECT_FALSE(button.intersects(g.statusText));
        }
        // The page buttons stand at the status line's end nearest the back pages.
        if (c.backVertical == RySide::Right)
            EXPECT_GT(g.previousButton.left(), g.statusText.right());
        else
            EXPECT_LT(g.nextButton.right(), g.statusText.left());
        // The back pages step out toward their corner, the nearest last; the binding is on the
        // edge opposite the major tabs.
        ASSERT_EQ(g.backPages.size(), 3u);
        // A back page is shifted, not resized, so its width equals that of the page. One
        // comparison serves both directions: it must be true for a right or bottom corner and
        // false for a left or top one.
        const RyLayoutRect& nearest = g.backPages.back();
        EXPECT_EQ(nearest.width(), g.page.width());
        EXPECT_EQ(nearest.left() > g.page.left(), c.backVertical == RySide::Right);
        EXPECT_EQ(nearest.top() > g.page.top(), c.backHorizontal == RySide::Bottom);
        EXPECT_TRUE(beyond(g.bindingRect, g.page, g.binding));
    }
}

TEST(RyNotebookLayout, BindingAndTabSizesTakeTheirRoomFromThePage) {
    const std::uint32_t base = BKS_BACKPAGESBR | BKS_MAJORTABRIGHT;
    // The two layouts differ in a single style bit, so the difference in window width is due to
    // the binding alone.
    const RyNotebookGeometry solid = RyLayoutNotebook(bookInput(base), kArea);
    const RyNotebookGeometry spiral = RyLayoutNotebook(bookInput(base | BKS_SPIRALBIND), kArea);
    EXPECT_EQ(solid.binding, RySide::Left);
    EXPECT_EQ(solid.bindingRect.width(), 8);
    EXPECT_EQ(spiral.bindingRect.width(), kNotebookSpiralWidth);
    // The spiral's holes keep the window further off the binding.
    EXPECT_EQ(solid.window.width() - spiral.window.width(), kNotebookSpiralWidth - 8 + 6);

    // Wider major tabs on the right, taller minor tabs at the bottom: the page gives way.
    RyNotebookLayoutInput wide = bookInput(base);
    // Each change costs room in one direction only: the width of the right-hand tabs narrows the
    // window by 30, and the height of the bottom tabs shortens it by 10. The tabs themselves grow
    // to 80 + 30 = 110 and 21 + 10 = 31.
    wide.majorTab.width += 30;
    wide.minorTab.height += 10;
    const RyNotebookGeometry wider = RyLayoutNotebook(wide, kArea);
    EXPECT_EQ(solid.window.width() - wider.window.width(), 30);
    EXPECT_EQ(solid.window.height() - wider.window.height(), 10);
    for (const auto& tab : wider.tabs)
        EXPECT_EQ(tab.major ? tab.rect.width() : tab.rect.height(), tab.major ? 110 : 31);
}

TEST(RyNotebookLayout, TabbedDialogTabsRunAlongTheTopAsWideAsTheirTexts) {
    const RyNotebookGeometry g =
        RyLayoutNotebook(bookInput(0x9511 | BKS_TABBEDDIALOG, 0x104), kArea);
    EXPECT_TRUE(g.tabbed);
    // A tabbed dialog has neither back pages nor a binding, although the style still carries the
    // bits for them.
    EXPECT_TRUE(g.backPages.empty());
    EXPECT_TRUE(g.bindingRect.isEmpty());
    const auto& pages = bookPages();
    // Starts below zero so that a first tab at the very left passes the strict comparison.
    int lastRight = -1;
    for (const auto& tab : g.tabs) {
        const auto page = std::find_if(pages.begin(), pages.end(),
                                       [&](const RyLayoutPage& p) { return p.id == tab.page; });
        // The text plus e = 8 on each side: 0x102 is 50 + 16 = 66 wide. The common width of 80
        // from bookInput does not apply to this style.
        EXPECT_EQ(tab.rect.width(), page->textWidth + 2 * 8) << tab.page;
        EXPECT_EQ(tab.outward, RySide::Top);
        EXPECT_LT(tab.rect.bottom(), g.window.top()) << tab.page;
        if (tab.major) {
            EXPECT_GT(tab.rect.left(), lastRight);
            lastRight = tab.rect.right();
        }
        // Two tabs are selected at once: the top page 0x104 and the major tab 0x102 of its
        // chapter.
        EXPECT_EQ(tab.selected, tab.page == 0x102 || tab.page == 0x104) << tab.page;
    }
    EXPECT_EQ(tabPages(g, false), (std::vector<std::uint32_t>{0x103, 0x104}));

    // The minor row stays while a chapter without minor pages is shown, so the page keeps its
    // size when the notebook turns.
    const RyNotebookGeometry alone =
        RyLayoutNotebook(bookInput(0x9511 | BKS_TABBEDDIALOG, 0x101), kArea);
    // 0x101 is a chapter without minor pages, so no minor tab is shown, yet the window must match
    // the one above exactly.
    EXPECT_TRUE(tabPages(alone, false).empty());
    EXPECT_EQ(alone.window, g.window);
}

TEST(RyNotebookLayout, TabsThatDoNotFitGetButtonsAndTheSelectedTabStaysInView) {
    RyNotebookLayoutInput input;
    input.style = BKS_BACKPAGESBR | BKS_MAJORTABBOTTOM;
    // Ten tabs of 70 need at least 700, more than the 420 of the area, so some must stay hidden.
    // The ids run from 1 without gaps, which lets the checks find a neighbour by adding or
    // subtracting 1 and leaves 0 free for no page.
    input.majorTab = {70, 21};
    input.font = kFont;
    for (std::uint32_t n = 1; n <= 10; ++n)
        input.pages.push_back({n, BKA_MAJOR, 0});
    input.topPage = 1;
    const RyLayoutRect area = RyLayoutRect::fromSize(0, 0, 420, 300);

    const RyNotebookGeometry first = RyLayoutNotebook(input, area);
    ASSERT_EQ(first.tabScrolls.size(), 2u);
    const std::vector<std::uint32_t> shown = tabPages(first, true);
    ASSERT_FALSE(shown.empty());
    ASSERT_LT(shown.size(), 10u);
    EXPECT_EQ(shown.front(), 1u);
    EXPECT_EQ(first.tabScrolls[0].page, 0u) << "nothing lies before the first tab";
    // The forward button leads to the first tab hidden behind the last one shown.
    EXPECT_EQ(first.tabScrolls[1].page, shown.back() + 1);
    EXPECT_TRUE(first.tabScrolls[1].forward);
    EXPECT_TRUE(first.tabScrolls[1].along);
    for (const auto& scroll : first.tabScrolls) {
        EXPECT_TRUE(area.contains(scroll.rect));
        // The buttons take room of their own, so no tab may run beneath them.
        for (const auto& tab : first.tabs)
            EXPECT_FALSE(scroll.rect.intersects(tab.rect)) << tab.page;
    }

    // Turned to the last page, leading tabs give way until it is in view.
    input.topPage = 10;
    const RyNotebookGeometry last = RyLayoutNotebook(input, area);
    const std::vector<std::uint32_t> later = tabPages(last, true);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back(), 10u);
    // Now the other direction is open: the back button names the page just before the first tab
    // shown, and nothing lies ahead.
    EXPECT_EQ(last.tabScrolls[0].page, later.front() - 1);
    EXPECT_EQ(last.tabScrolls[1].page, 0u);

    // Room for all: no buttons.
    EXPECT_TRUE(
        RyLayoutNotebook(input, RyLayoutRect::fromSize(0, 0, 1000, 300)).tabScrolls.empty());
}

// The decoration must be the exact inverse of the layout: an area of a page size plus the
// decoration has to give back a window of just that size, here 320 by 200. An extra pixel in
// either calculation shows up as a wrong size.
TEST(RyNotebookLayout, DecorationIsWhatANotebookNeedsAroundAPage) {
    for (const std::uint32_t style :
         {std::uint32_t{0x9511}, BKS_BACKPAGESTL | BKS_MAJORTABTOP, 0x9511 | BKS_TABBEDDIALOG}) {
        const RyNotebookLayoutInput input = bookInput(style);
        // Taken from the same input as the layout below, since style, font, tab sizes and pages
        // can all change how much room is needed.
        const RyLayoutSize decoration = RyNotebookDecoration(input);
        EXPECT_GT(decoration.width, 0) << style;
        EXPECT_GT(decoration.height, 0) << style;
        const RyNotebookGeometry g = RyLayoutNotebook(
            input, RyLayoutRect::fromSize(0, 0, 320 + decoration.width, 200 + decoration.height));
        EXPECT_EQ(g.window.width(), 320) << style;
        EXPECT_EQ(g.window.height(), 200) << style;
    }
}

} // namespace
} // namespace orvel
