/*
 * Computes where each part of a notebook control goes: tab strips, back pages, binding, page,
 * status line, page buttons and client window. RyLayoutNotebook() cuts strips off the sides of the
 * whole area one after another, and what remains is the page. It then divides the page and places
 * major and minor tabs in their strips. The tab sizes come in with the input;
 * RyNotebookTabDimensions() derives such sizes from the font and the text widths.
 * RyNotebookDecoration() runs the same layout on a large area to measure what the window loses to
 * it.
 */
#include "RyWinLib/RyNotebookLayout.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace orvel {
namespace {

// The drawing's proportions, in pixels.
constexpr int kBackPageCount = 3;
constexpr int kBackPageStep = 3;
constexpr int kBackPageDepth = kBackPageCount * kBackPageStep;
constexpr int kSolidWidth = 8;
/// The strip along a spiral binding that its holes take from the page.
constexpr int kSpiralHoleMargin = 6;
constexpr int kPageInset = 6;
constexpr int kTabGap = 2;
constexpr int kOuterMargin = 2;
/// A size large enough for every decoration, to measure what the decorations take.
constexpr RyLayoutSize kMeasureSize{4000, 3000};

RySide opposite(RySide side) {
    switch (side) {
    case RySide::Left:
        return RySide::Right;
    case RySide::Right:
        return RySide::Left;
    case RySide::Top:
        return RySide::Bottom;
    case RySide::Bottom:
        return RySide::Top;
    }
    return RySide::Left;
}

/// The vertical and the horizontal edge at which the back pages show.
std::pair<RySide, RySide> backPageCorner(std::uint32_t style) {
    if (style & BKS_BACKPAGESBR)
        return {RySide::Right, RySide::Bottom};
    if (style & BKS_BACKPAGESBL)
        return {RySide::Left, RySide::Bottom};
    if (style & BKS_BACKPAGESTR)
        return {RySide::Right, RySide::Top};
    if (style & BKS_BACKPAGESTL)
        return {RySide::Left, RySide::Top};
    return {RySide::Right, RySide::Bottom};
}

RySide majorSide(std::uint32_t style) {
    if (style & BKS_MAJORTABRIGHT)
        return RySide::Right;
    if (style & BKS_MAJORTABLEFT)
        return RySide::Left;
    if (style & BKS_MAJORTABTOP)
        return RySide::Top;
    if (style & BKS_MAJORTABBOTTOM)
        return RySide::Bottom;
    // Without a choice the tabs go where the back pages allow them.
    if (style & BKS_BACKPAGESTL)
        return RySide::Left;
    if (style & BKS_BACKPAGESBL)
        return RySide::Bottom;
    return RySide::Right;
}

/// The minor tabs stand on the other edge of the back pages.
RySide minorSide(std::uint32_t style) {
    const auto [vertical, horizontal] = backPageCorner(style);
    // With back pages at the bottom right, major tabs on the right put the minor ones at the
    // bottom, and major tabs at the bottom put them on the right.
    return RySideways(majorSide(style)) ? horizontal : vertical;
}

/// Takes a strip of the given thickness off one side of rect and returns it.
RyLayoutRect cut(RyLayoutRect& rect, RySide side, int thickness) {
    // The thickness is held within the rectangle. Coordinates are inclusive: cutting 20 off the
    // right of x 0 to 99 returns 80 to 99 and leaves 0 to 79. A thickness of 0 returns a strip
    // that ends before it begins.
    thickness = std::clamp(thickness, 0, RySideways(side) ? rect.width() : rect.height());
    RyLayoutRect strip = rect;
    switch (side) {
    case RySide::Left:
        strip.x2 = strip.x1 + thickness - 1;
        rect.x1 += thickness;
        break;
    case RySide::Right:
        strip.x1 = rect.x2 - thickness + 1;
        rect.x2 -= thickness;
        break;
    case RySide::Top:
        strip.y2 = strip.y1 + thickness - 1;
        rect.y1 += thickness;
        break;
    case RySide::Bottom:
        strip.y1 = rect.y2 - thickness + 1;
        rect.y2 -= thickness;
        break;
    }
    return strip;
}

/// The pages whose minor tabs show now: those from the top page's major page to the next one.
std::pair<std::size_t, std::size_t> chapter(const std::vector<RyLayoutPage>& pages,
                                            std::size_t topIndex) {
    // An index past the end, from a top page that is not in the list, gives an empty range and so
    // no minor tabs.
    if (topIndex >= pages.size())
        return {0, 0};
    // With major pages at 0 and 3 of five pages, page 1 gives 0 to 3 and page 4 gives 3 to 5, the
    // end not included. Pages before the first major page form a range of their own from 0.
    std::size_t start = topIndex;
    while (start > 0 && !(pages[start].style & BKA_MAJOR))
        --start;
    std::size_t end = start + 1;
    while (end < pages.size() && !(pages[end].style & BKA_MAJOR))
        ++end;
    return {start, end};
}

} // namespace

int RyTabHeight(const RyNotebookFont& font) {
    return font.internalLeading + font.emHeight + font.xHeight;
}

int RyTabWidth(std::uint32_t style, bool majorTabs, int widestText, int e) {
    if (widestText == 0)
        return 0;
    const bool sideTabs = (style & (BKS_MAJORTABRIGHT | BKS_MAJORTABLEFT)) != 0;
    const bool edgeTabs = (style & (BKS_MAJORTABTOP | BKS_MAJORTABBOTTOM)) != 0;
    // Shaped ends add width only for tabs at the notebook's sides: major tabs when they stand left
    // or right, minor tabs when the major ones stand at the top or bottom. With e 8 and text 60,
    // rounded tabs get 72, polygon tabs 74 + 8 = 82 and others 68.
    if (majorTabs ? sideTabs : edgeTabs) {
        if (style & BKS_ROUNDEDTABS)
            return static_cast<int>(e * 1.5 + widestText);
        if (style & BKS_POLYGONTABS)
            return widestText * 150 / 121 + e;
    }
    return widestText + e;
}

RyTabDimensions RyNotebookTabDimensions(std::uint32_t style, const RyNotebookFont& font,
                                        std::span<const RyTabTextWidth> tabTexts) {
    RyTabDimensions dimensions;
    dimensions.height = RyTabHeight(font);
    // The product is cut to a whole number: a height of 24 gives buttons of 19.
    dimensions.pageButton = static_cast<int>(dimensions.height * 0.8);
    int widestMajor = 0;
    int widestMinor = 0;
    for (const RyTabTextWidth& text : tabTexts) {
        if (text.pageStyle & BKA_MAJOR)
            widestMajor = std::max(widestMajor, text.width);
        if (text.pageStyle & BKA_MINOR)
            widestMinor = std::max(widestMinor, text.width);
    }
    const int e = font.averageCharWidth + 1;
    dimensions.majorWidth = RyTabWidth(style, true, widestMajor, e);
    dimensions.minorWidth = RyTabWidth(style, false, widestMinor, e);
    return dimensions;
}

RyNotebookGeometry RyLayoutNotebook(const RyNotebookLayoutInput& input, const RyLayoutRect& area) {
    RyNotebookGeometry g;
    const std::uint32_t style = input.style;
    const std::vector<RyLayoutPage>& pages = input.pages;
    const RyLayoutSize majorTab = input.majorTab;
    const RyLayoutSize minorTab = input.minorTab;
    const RyLayoutSize pageButton = input.pageButton;
    g.tabbed = (style & BKS_TABBEDDIALOG) != 0;
    const int e = input.font.averageCharWidth + 1;
    const std::size_t topIndex = static_cast<std::size_t>(
        std::find_if(pages.begin(), pages.end(),
                     [&](const RyLayoutPage& p) { return p.id == input.topPage; }) -
        pages.begin());
    // Named rather than bound: the tab lambda below captures them, which clang 14 refuses for
    // structured bindings.
    const auto chapterBounds = chapter(pages, topIndex);
    const std::size_t chapterStart = chapterBounds.first;
    const std::size_t chapterEnd = chapterBounds.second;
    RyLayoutRect rest = area.adjusted(kOuterMargin, kOuterMargin, -kOuterMargin, -kOuterMargin);

    RyLayoutRect majorStrip;
    RyLayoutRect minorStrip;
    if (g.tabbed) {
        g.major = RySide::Top;
        g.minor = RySide::Top;
        majorStrip = cut(rest, RySide::Top, majorTab.height + kNotebookTabbedRise);
        // The row of minor tabs is kept whether the page shown has minor pages or not, so that
        // the pages keep their size while the notebook turns.
        const bool minorTabs = std::any_of(
            pages.begin(), pages.end(), [](const RyLayoutPage& p) { return p.style & BKA_MINOR; });
        if (minorTabs) {
            // The strip is cut from a copy, so rest and with it the page keep their full height;
            // the minor tabs lie inside the page and the window starts below them.
            RyLayoutRect inside = rest.adjusted(kPageInset, kPageInset, -kPageInset, 0);
            minorStrip = cut(inside, RySide::Top, minorTab.height);
        }
        g.page = rest;
    } else {
        std::tie(g.backVertical, g.backHorizontal) = backPageCorner(style);
        g.major = majorSide(style);
        g.minor = minorSide(style);
        g.binding = opposite(g.major);
        // The order of the cuts sets the nesting from outside to inside: tabs, then the back
        // pages, then the binding next to the page. The back pages take 3 times 3, so 9 pixels, on
        // two sides.
        majorStrip = cut(rest, g.major, RySideways(g.major) ? majorTab.width : majorTab.height);
        minorStrip = cut(rest, g.minor, RySideways(g.minor) ? minorTab.width : minorTab.height);
        cut(rest, g.backVertical, kBackPageDepth);
        cut(rest, g.backHorizontal, kBackPageDepth);
        g.bindingRect =
            cut(rest, g.binding, (style & BKS_SPIRALBIND) ? kNotebookSpiralWidth : kSolidWidth);
        g.page = rest;
        const int dx = g.backVertical == RySide::Right ? kBackPageStep : -kBackPageStep;
        const int dy = g.backHorizontal == RySide::Bottom ? kBackPageStep : -kBackPageStep;
        // The farthest page comes first, shifted by 9, then 6 and 3, so that painting in list
        // order lets nearer pages cover those behind.
        for (int i = kBackPageCount; i >= 1; --i)
            g.backPages.push_back(g.page.translated(i * dx, i * dy));
    }

    // The status line along the page's bottom, the page buttons at its end nearest the back
    // pages.
    RyLayoutRect inner = g.page.adjusted(kPageInset, kPageInset, -kPageInset, -kPageInset);
    if (!g.tabbed && (style & BKS_SPIRALBIND))
        cut(inner, g.binding, kSpiralHoleMargin);
    // The extra 4 pixels leave 2 above and below the taller of button and text line: a button of
    // 20 and a line of 16 give a height of 24.
    const int statusHeight = std::max(pageButton.height, input.font.lineHeight) + 4;
    g.status = RyLayoutRect::fromSize(inner.left(), inner.bottom() - statusHeight + 1,
                                      inner.width(), statusHeight);
    const int buttonTop = g.status.top() + (statusHeight - pageButton.height) / 2;
    const bool buttonsRight = g.tabbed || g.backVertical == RySide::Right;
    const int buttonsWidth = 2 * pageButton.width + kTabGap;
    const int buttonsLeft = buttonsRight ? g.status.right() - buttonsWidth + 1 : g.status.left();
    g.previousButton =
        RyLayoutRect::fromSize(buttonsLeft, buttonTop, pageButton.width, pageButton.height);
    g.nextButton = RyLayoutRect::fromSize(buttonsLeft + pageButton.width + kTabGap, buttonTop,
                                          pageButton.width, pageButton.height);
    // The text gives up the width of both buttons plus e on the side where they stand.
    g.statusText = buttonsRight ? g.status.adjusted(0, 0, -buttonsWidth - e, 0)
                                : g.status.adjusted(buttonsWidth + e, 0, 0, 0);
    // In a tabbed dialog the minor strip takes the top of the inner area, so the window starts
    // under it; elsewhere the strip lies outside the page.
    const int windowTop = minorStrip.isValid() && g.tabbed ? minorStrip.bottom() + 1 : inner.top();
    g.window = RyLayoutRect::fromSize(inner.left(), windowTop, inner.width(),
                                      g.status.top() - kTabGap - windowTop);

    // The tabs: all major tabs, and the minor tabs of the top page's major page.
    auto placeTabs = [&](const RyLayoutRect& strip, RySide side, bool major, RyLayoutSize tabSize) {
        std::vector<std::size_t> indexes;
        for (std::size_t i = major ? 0 : chapterStart; i < (major ? pages.size() : chapterEnd);
             ++i) {
            if (pages[i].style & (major ? BKA_MAJOR : BKA_MINOR))
                indexes.push_back(i);
        }
        if (indexes.empty() || !strip.isValid())
            return;
        const bool along = !RySideways(side);
        auto lengthOf = [&](std::size_t i) {
            if (g.tabbed)
                return pages[i].textWidth + 2 * e;
            return along ? tabSize.width : tabSize.height;
        };
        const int start =
            along ? g.page.left() + (g.tabbed ? 0 : kPageInset) : g.page.top() + kPageInset;
        int end = along ? area.right() - kOuterMargin : g.page.bottom() + kBackPageDepth;
        // Tabs that do not all fit leave room at the end for two buttons that bring the hidden
        // ones into view.
        int total = -kTabGap;
        // Starting at minus one gap counts gaps only between tabs: three tabs of 50 make -2 + 3 *
        // 52 = 154.
        for (const std::size_t i : indexes)
            total += lengthOf(i) + kTabGap;
        const bool overflow = total > end - start + 1;
        const int arrow = std::min(along ? strip.height() : strip.width(), tabSize.height);
        // With an arrow of 20 the end moves back by 44. The buttons then fill end + 3 to end + 22
        // and end + 25 to end + 44, the last pixel again being the old end.
        if (overflow)
            end -= 2 * (arrow + kTabGap);
        // The selected tab must be visible: leading tabs give way when they do not all fit.
        std::size_t selected = indexes.size();
        // Until a match, selected is indexes.size(), which stands for no selection: a top page
        // without a minor tab of its own leaves it so in the minor strip.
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
            // With tabs of 50, start 0, end 110 and the fourth tab selected, the first two are
            // skipped, since tabs three and four then end at pixel 101. The loop stops at the
            // selected tab even when that one alone does not fit.
            while (first < selected && !fits(first, selected))
                ++first;
        }
        int position = start;
        std::size_t last = first;
        for (std::size_t k = first; k < indexes.size(); ++k) {
            const int length = lengthOf(indexes[k]);
            if (position + length - 1 > end)
                break;
            const RyLayoutRect rect =
                along ? RyLayoutRect::fromSize(position, strip.top(), length, strip.height())
                      : RyLayoutRect::fromSize(strip.left(), position, strip.width(), length);
            g.tabs.push_back({rect, pages[indexes[k]].id, major, k == selected, side});
            position += length + kTabGap;
            last = k;
        }
        if (!overflow)
            return;
        const int at = end + kTabGap + 1;
        // Each button carries the page id of the nearest tab left out on its side, or 0 when there
        // is none.
        const std::uint32_t before = first > 0 ? pages[indexes[first - 1]].id : 0;
        const std::uint32_t after = last + 1 < indexes.size() ? pages[indexes[last + 1]].id : 0;
        for (int n = 0; n < 2; ++n) {
            const int offset = at + n * (arrow + kTabGap);
            const RyLayoutRect rect =
                along ? RyLayoutRect::fromSize(offset, strip.top() + (strip.height() - arrow) / 2,
                                               arrow, arrow)
                      : RyLayoutRect::fromSize(strip.left() + (strip.width() - arrow) / 2, offset,
                                               arrow, arrow);
            g.tabScrolls.push_back({rect, n == 0 ? before : after, n == 1, along});
        }
    };
    placeTabs(majorStrip, g.major, true, majorTab);
    placeTabs(minorStrip, g.minor, false, minorTab);
    return g;
}

// The measured difference holds for areas large enough that cut() does not have to shorten a
// strip. A window of 3900 by 2850 inside 4000 by 3000 means 100 by 150 for decorations.
RyLayoutSize RyNotebookDecoration(const RyNotebookLayoutInput& input) {
    const RyLayoutRect window =
        RyLayoutNotebook(input,
                         RyLayoutRect::fromSize(0, 0, kMeasureSize.width, kMeasureSize.height))
            .window;
    return {kMeasureSize.width - window.width(), kMeasureSize.height - window.height()};
}

} // namespace orvel
