/*
 * Checks the translation between a notebook's style bits and the button groups that edit them.
 * FillNotebookStyle turns a style into checked buttons and adds the back page and major tab bits
 * it lacks; ComposeNotebookStyle turns buttons and a system version back into a style, moving a
 * major tab check that does not fit. NotebookStyleEnablingFor tells which buttons can be used. The
 * composing tests start from the buttons of 0x9511, a style that survives both directions, and
 * change one group.
 */
#include "RyWinLib/RyNotebookLayout.h"
#include "pages/SettingsPageRules.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

constexpr unsigned kWarp3 = 30;
constexpr unsigned kWarp4 = 40;

// Places in the groups.
constexpr int kBR = 0, kBL = 1, kTR = 2, kTL = 3;
// The numbers count within their own group, so 0 is bottom right for back pages but right for
// major tabs. The arrays of four flags below use the order right, left, top, bottom.
constexpr int kRight = 0, kLeft = 1, kTop = 2, kBottom = 3;

TEST(NotebookStyleFill, TheStandardStyleChecksItsButtons) {
    const NotebookStyleFill fill = FillNotebookStyle(0x9511);
    NotebookStyleButtons expected;
    expected.binding = 0;
    expected.backPages = kBR;
    expected.majorTab = kRight;
    expected.tabShape = 1;
    expected.statusLine = 1;
    expected.tabText = 0;
    expected.warp4 = false;
    EXPECT_EQ(fill.buttons, expected);
    EXPECT_EQ(fill.style, 0x9511u);
    // And composing those buttons gives the style back, visible.
    EXPECT_EQ(ComposeNotebookStyle(fill.buttons, kWarp4).style, WS_VISIBLE | 0x9511u);
}

TEST(NotebookStyleFill, ChoosesBackPagesAndMajorTabsTheStyleLacks) {
    struct Row {
        std::uint32_t style;
        int backPages;
        int majorTab;
        std::uint32_t filled;
    };
    // Bottom-left back pages fit both left and bottom tabs, and the fill takes bottom, not the
    // first that fits. The last row shows that a fitting tab bit already in the style is kept.
    const Row rows[] = {
        {0x0000, kBR, kRight, 0x0011},
        {BKS_BACKPAGESBL, kBL, kBottom, BKS_BACKPAGESBL | BKS_MAJORTABBOTTOM},
        {BKS_BACKPAGESTL, kTL, kLeft, BKS_BACKPAGESTL | BKS_MAJORTABLEFT},
        {BKS_BACKPAGESTR, kTR, kRight, BKS_BACKPAGESTR | BKS_MAJORTABRIGHT},
        {BKS_BACKPAGESTR | BKS_MAJORTABTOP, kTR, kTop, BKS_BACKPAGESTR | BKS_MAJORTABTOP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        const NotebookStyleFill fill = FillNotebookStyle(row.style);
        EXPECT_EQ(fill.buttons.backPages, row.backPages);
        EXPECT_EQ(fill.buttons.majorTab, row.majorTab);
        EXPECT_EQ(fill.style, row.filled);
        // No bit: square tabs, status line left, tab text left; solid binding.
        EXPECT_EQ(fill.buttons.tabShape, 0);
        EXPECT_EQ(fill.buttons.statusLine, 0);
        // Position 0 is not always the choice without a bit: for tab text and binding that is
        // position 1.
        EXPECT_EQ(fill.buttons.tabText, 1);
        EXPECT_EQ(fill.buttons.binding, 1);
    }
}

TEST(NotebookStyleCompose, MajorTabsFollowTheBackPages) {
    NotebookStyleButtons buttons = FillNotebookStyle(0x9511).buttons;
    buttons.backPages = kTL;
    // Right does not fit top-left back pages: the check moves to the first that does.
    const NotebookStyleCompose composed = ComposeNotebookStyle(buttons, kWarp4);
    EXPECT_EQ(composed.majorTab, kLeft);
    // The low byte holds both groups, so this also shows that the old back page and right tab bits
    // are gone.
    EXPECT_EQ(composed.style & 0xFF, BKS_BACKPAGESTL | BKS_MAJORTABLEFT);
    EXPECT_FALSE(composed.beep);

    const NotebookStyleEnabling enabling = NotebookStyleEnablingFor(kTL, false, kWarp4);
    EXPECT_EQ(enabling.majorTabs, (std::array<bool, 4>{false, true, true, false}));
    EXPECT_EQ(MajorTabsFitting(kBR), (std::array<bool, 4>{true, false, false, true}));
    EXPECT_EQ(MajorTabsFitting(kBL), (std::array<bool, 4>{false, true, false, true}));
    EXPECT_EQ(MajorTabsFitting(kTR), (std::array<bool, 4>{true, false, true, false}));
}

TEST(NotebookStyleCompose, TheTabbedLookNeedsASystemAboveVersionThirty) {
    NotebookStyleButtons buttons = FillNotebookStyle(0x9511).buttons;
    buttons.warp4 = true;
    EXPECT_EQ(ComposeNotebookStyle(buttons, kWarp4).style & BKS_TABBEDDIALOG, BKS_TABBEDDIALOG);
    EXPECT_EQ(ComposeNotebookStyle(buttons, kWarp3).style & BKS_TABBEDDIALOG, 0u);
    // The limit is strictly above 30: version 31 already gets the bit.
    EXPECT_EQ(ComposeNotebookStyle(buttons, 31).style & BKS_TABBEDDIALOG, BKS_TABBEDDIALOG);

    EXPECT_FALSE(NotebookStyleEnablingFor(kBR, false, kWarp3).warp4);
    EXPECT_TRUE(NotebookStyleEnablingFor(kBR, false, kWarp4).warp4);
    // While it is checked the notebook's other styles are off.
    const NotebookStyleEnabling tabbed = NotebookStyleEnablingFor(kBR, true, kWarp4);
    EXPECT_FALSE(tabbed.otherStyles);
    // Without the tabbed look, right and bottom would be enabled for these back pages.
    EXPECT_EQ(tabbed.majorTabs, (std::array<bool, 4>{}));
    EXPECT_TRUE(NotebookStyleEnablingFor(kBR, false, kWarp4).otherStyles);
}

TEST(NotebookStyleCompose, AGroupWithoutACheckedButtonBeepsAndAddsNothing) {
    NotebookStyleButtons buttons = FillNotebookStyle(0x9511).buttons;
    // -1 stands for a group in which no button is checked. The other groups still contribute their
    // bits.
    buttons.tabShape = -1;
    const NotebookStyleCompose composed = ComposeNotebookStyle(buttons, kWarp4);
    EXPECT_TRUE(composed.beep);
    EXPECT_EQ(composed.style, WS_VISIBLE | (0x9511u & ~BKS_ROUNDEDTABS));
}

} // namespace
} // namespace orvel
